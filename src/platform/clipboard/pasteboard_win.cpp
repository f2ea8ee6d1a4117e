// The pasteboard on Windows: FileMaker for Windows registers one clipboard format per kind of object ("Mac-XMSS"
// for script steps and so on), each holding a 4-byte little-endian byte count and that many bytes of UTF-8 XML.
// Written against the Win32 API alone (no Qt), so it compiles on its own.

#include "platform/clipboard/clipboard_framing.h"
#include "platform/clipboard/clipboard_types.h"
#include "platform/clipboard/pasteboard.h"

#include <cstring>
#include <string>
#include <windows.h>

namespace sw {
namespace {

/// The registered format of a FileMaker type, or 0 for a type that is not FileMaker's.
UINT formatOf(std::string_view type)
{
    for (const FileMakerType& t : kFileMakerTypes) {
        if (t.pasteboardType == type) {
            const std::string name(t.windowsFormat);
            return RegisterClipboardFormatA(name.c_str());
        }
    }
    return 0;
}

/// The clipboard, open for this thread until the guard goes away.
class OpenClipboardGuard
{
public:
    OpenClipboardGuard()
    {
        // Another program may hold the clipboard for a moment: try a few times.
        for (int attempt = 0; attempt < 10 && !_open; ++attempt) {
            _open = OpenClipboard(nullptr) != 0;
            if (!_open) {
                Sleep(10);
            }
        }
    }

    ~OpenClipboardGuard()
    {
        if (_open) {
            CloseClipboard();
        }
    }

    OpenClipboardGuard(const OpenClipboardGuard&) = delete;
    OpenClipboardGuard& operator=(const OpenClipboardGuard&) = delete;

    bool isOpen() const { return _open; }

private:
    bool _open = false;
};

/// Hands `size` bytes to the clipboard under `format`; the clipboard owns the memory once it accepts it.
bool putBytes(UINT format, const void* bytes, std::size_t size)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size == 0 ? 1 : size);
    if (memory == nullptr) {
        return false;
    }
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return false;
    }
    if (size > 0) {
        std::memcpy(target, bytes, size);
    }
    GlobalUnlock(memory);
    if (SetClipboardData(format, memory) == nullptr) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

/// UTF-8 as the UTF-16 text CF_UNICODETEXT holds, with its terminating zero; nothing for invalid UTF-8.
std::optional<std::wstring> toUtf16(std::string_view utf8)
{
    if (utf8.empty()) {
        return std::wstring();
    }
    if (utf8.size() > 0x7FFFFFFF) {
        return std::nullopt;
    }
    const int length = static_cast<int>(utf8.size());
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (wide <= 0) {
        return std::nullopt;
    }
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, text.data(), wide);
    return text;
}

bool putText(std::string_view utf8)
{
    const std::optional<std::wstring> text = toUtf16(utf8);
    if (!text) {
        return false;
    }
    return putBytes(CF_UNICODETEXT, text->c_str(), (text->size() + 1) * sizeof(wchar_t));
}

class WindowsPasteboard final : public Pasteboard
{
public:
    bool writeItem(std::string_view type, std::string_view bytes) override
    {
        const UINT format = formatOf(type);
        const std::optional<std::string> block = frameClipboardBlock(bytes);
        if (format == 0 || !block) {
            return false;
        }
        OpenClipboardGuard clipboard;
        if (!clipboard.isOpen() || EmptyClipboard() == 0) {
            return false;
        }
        return putBytes(format, block->data(), block->size()) && putText(bytes);
    }

    std::optional<std::string> data(std::string_view type) override
    {
        const UINT format = formatOf(type);
        if (format == 0 || IsClipboardFormatAvailable(format) == 0) {
            return std::nullopt;
        }
        OpenClipboardGuard clipboard;
        if (!clipboard.isOpen()) {
            return std::nullopt;
        }
        HANDLE handle = GetClipboardData(format);
        if (handle == nullptr) {
            return std::nullopt;
        }
        const SIZE_T size = GlobalSize(handle);
        const auto* bytes = static_cast<const unsigned char*>(GlobalLock(handle));
        if (bytes == nullptr) {
            return std::nullopt;
        }
        std::optional<std::string> text;
        if (const std::optional<std::string_view> content = unframeClipboardBlock(bytes, size)) {
            text = std::string(*content);
        }
        GlobalUnlock(handle);
        return text;
    }

    std::optional<std::string> text() override
    {
        if (IsClipboardFormatAvailable(CF_UNICODETEXT) == 0) {
            return std::nullopt;
        }
        OpenClipboardGuard clipboard;
        if (!clipboard.isOpen()) {
            return std::nullopt;
        }
        HANDLE handle = GetClipboardData(CF_UNICODETEXT);
        if (handle == nullptr) {
            return std::nullopt;
        }
        const SIZE_T size = GlobalSize(handle) / sizeof(wchar_t);
        const auto* wide = static_cast<const wchar_t*>(GlobalLock(handle));
        if (wide == nullptr) {
            return std::nullopt;
        }
        std::size_t length = 0;
        while (length < size && wide[length] != L'\0') {
            ++length; // bounded by the block, never past it
        }
        std::optional<std::string> text;
        if (length == 0) {
            text = std::string();
        } else if (length <= 0x7FFFFFFF) {
            const int count = static_cast<int>(length);
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, count, nullptr, 0, nullptr, nullptr);
            if (bytes > 0) {
                std::string utf8(static_cast<std::size_t>(bytes), '\0');
                WideCharToMultiByte(CP_UTF8, 0, wide, count, utf8.data(), bytes, nullptr, nullptr);
                text = std::move(utf8);
            }
        }
        GlobalUnlock(handle);
        return text;
    }

    bool setText(std::string_view utf8) override
    {
        OpenClipboardGuard clipboard;
        if (!clipboard.isOpen() || EmptyClipboard() == 0) {
            return false;
        }
        return putText(utf8);
    }
};

} // namespace

std::unique_ptr<Pasteboard> makeSystemPasteboard()
{
    return std::make_unique<WindowsPasteboard>();
}

} // namespace sw
