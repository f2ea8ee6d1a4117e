// The pasteboard on macOS: FileMaker's dynamic pasteboard types and "public.utf8-plain-text" on the general
// NSPasteboard, as FileMaker itself writes them.

#include "platform/clipboard/clipboard_types.h"
#include "platform/clipboard/pasteboard.h"

#import <AppKit/AppKit.h>

namespace sw {
namespace {

NSString* typeName(std::string_view type)
{
    return [[NSString alloc] initWithBytes:type.data() length:type.size() encoding:NSUTF8StringEncoding];
}

NSData* dataOf(std::string_view bytes)
{
    return [NSData dataWithBytes:bytes.data() length:bytes.size()];
}

std::string stringOf(NSData* data)
{
    return std::string(static_cast<const char*>(data.bytes), data.length);
}

class MacPasteboard final : public Pasteboard
{
public:
    bool writeItem(std::string_view type, std::string_view bytes) override
    {
        @autoreleasepool {
            NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
            [pasteboard clearContents];
            NSPasteboardItem* item = [[NSPasteboardItem alloc] init];
            NSData* data = dataOf(bytes);
            [item setData:data forType:typeName(type)];
            [item setData:data forType:typeName(kPlainTextType)];
            return [pasteboard writeObjects:@[ item ]] == YES;
        }
    }

    std::optional<std::string> data(std::string_view type) override
    {
        @autoreleasepool {
            NSData* data = [[NSPasteboard generalPasteboard] dataForType:typeName(type)];
            if (data == nil) {
                return std::nullopt;
            }
            return stringOf(data);
        }
    }

    std::optional<std::string> text() override
    {
        @autoreleasepool {
            NSString* text = [[NSPasteboard generalPasteboard] stringForType:NSPasteboardTypeString];
            if (text == nil) {
                return std::nullopt;
            }
            const char* utf8 = [text UTF8String];
            return utf8 == nullptr ? std::nullopt : std::optional<std::string>(utf8);
        }
    }

    bool setText(std::string_view utf8) override
    {
        @autoreleasepool {
            NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
            [pasteboard clearContents];
            NSString* text = typeName(utf8);
            return text != nil && [pasteboard setString:text forType:NSPasteboardTypeString] == YES;
        }
    }
};

} // namespace

std::unique_ptr<Pasteboard> makeSystemPasteboard()
{
    return std::make_unique<MacPasteboard>();
}

} // namespace sw
