#!/usr/bin/env bash
# The macOS bundle's Info.plist and entitlements as a build writes them: well-formed property lists (plistutil
# reads them), the keys the update framework and the sandbox need, with this build's values.
# Usage: bundle_config_test.sh INFO_PLIST ENTITLEMENTS BUNDLE_ID VERSION FEED_URL PUBLIC_KEY
set -euo pipefail
plist=$1 entitlements=$2 id=$3 version=$4 feed=$5 key=$6
failures=0
check() { # label, actual, expected
    if [ "$2" != "$3" ]; then
        echo "FAILED: $1: \"$2\", expected \"$3\"" >&2
        failures=$((failures + 1))
    fi
}
value() { # file, key, kind (string | true)
    if [ "$3" = true ]; then
        xmllint --xpath "count(/plist/dict/key[.='$2']/following-sibling::*[1][self::true])" "$1"
    else
        xmllint --xpath "string(/plist/dict/key[.='$2']/following-sibling::*[1][self::string])" "$1"
    fi
}
for file in "$plist" "$entitlements"; do
    xmllint --noout --valid "$file" 2>/dev/null || xmllint --noout "$file"
    if command -v plistutil >/dev/null 2>&1; then
        plistutil -i "$file" -f bin -o /dev/null 2>/dev/null || plistutil -i "$file" -o /dev/null
    fi
done

check CFBundleIdentifier "$(value "$plist" CFBundleIdentifier string)" "$id"
check CFBundleShortVersionString "$(value "$plist" CFBundleShortVersionString string)" "$version"
check CFBundleVersion "$(value "$plist" CFBundleVersion string)" "$version"
check CFBundleExecutable "$(value "$plist" CFBundleExecutable string)" "stepwright"
check CFBundlePackageType "$(value "$plist" CFBundlePackageType string)" "APPL"
check SUFeedURL "$(value "$plist" SUFeedURL string)" "$feed"
check SUPublicEDKey "$(value "$plist" SUPublicEDKey string)" "$key"
check SUEnableInstallerLauncherService "$(value "$plist" SUEnableInstallerLauncherService true)" 1

for entitlement in com.apple.security.app-sandbox com.apple.security.network.client \
    com.apple.security.files.user-selected.read-write; do
    check "$entitlement" "$(value "$entitlements" "$entitlement" true)" 1
done
names=$(xmllint --xpath "/plist/dict/key[.='com.apple.security.temporary-exception.mach-lookup.global-name']/following-sibling::*[1]/string/text()" "$entitlements" | tr '\n' ' ')
check mach-lookup "$names" "$id-spks $id-spki "
# Nothing that loosens the hardened runtime: Qt Widgets compiles no code at run time, and every library in the
# bundle is signed with it.
check "no unsigned executable memory" "$(grep -c 'allow-unsigned-executable-memory' "$entitlements" || true)" 0
check "no library validation exception" "$(grep -c 'disable-library-validation' "$entitlements" || true)" 0
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "bundle_config_test: Info.plist and entitlements hold what the bundle needs"
