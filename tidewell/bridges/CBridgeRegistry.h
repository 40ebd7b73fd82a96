// CBridgeRegistry: the one table of file formats. Each entry names a bridge,
// the extensions its files carry, what it can do, how to make it and how to
// recognise its files by their content. Front ends (the command, the
// gateway, later the bindings) open files through it instead of keeping
// their own tables and casting down to concrete bridges.
#pragma once

#include "runtime/CString.h"
#include "tidewell_export.h"

#include <string>
#include <vector>

namespace Vorn {

class ABridge;
class CTidewell;

struct TIDEWELL_EXPORT CBridgeFormat {
    enum ECapability { CanRead = 1, CanWrite = 2, CanCreate = 4 };
    // A file name extension (lower case, with the dot) and what such files hold.
    struct CExtension {
        std::string name;
        const char* description;
    };

    const char* name; // "mesh", "rvx", "rvxu", "ugrid"
    std::vector<CExtension> extensions;
    const char* description;
    int capabilities;
    // Makes the bridge; it belongs to `manager` from then on.
    ABridge* (*make)(CTidewell* manager);
    // True when the file's content is of this format (reads only its start
    // or header; false for a file that cannot be read).
    bool (*identify)(const CString& path);

    bool Can(ECapability c) const { return (capabilities & c) != 0; }
    bool HasExtension(const CString& path) const;
    // What a file of this format named `path` holds: its extension's
    // description, else the format's.
    const char* DescriptionOf(const CString& path) const;
};

class TIDEWELL_EXPORT CBridgeRegistry {
public:
    static const CBridgeRegistry& Instance();

    const std::vector<CBridgeFormat>& Formats() const { return m_formats; }
    const CBridgeFormat* ByName(const char* name) const;
    // By the file name's extension (case-insensitive); null when unknown.
    const CBridgeFormat* ByExtension(const CString& path) const;
    // By content; null when no format recognises the file.
    const CBridgeFormat* Identify(const CString& path) const;

    // The format to open `path` with. A file whose content one format
    // recognises is that format (the first in the table when several do: an
    // rvxu file is a UGRID mesh too); when its extension names another format
    // that does not recognise it, it is refused (a renamed file is not read as something it is not). A file
    // nobody recognises goes by its extension, so that its own bridge says
    // what is wrong with it. Null, with `why` naming the file, otherwise.
    const CBridgeFormat* FormatOf(const CString& path, CString& why) const;
    // As FormatOf, but the caller has chosen `format`: null with `why` when
    // the content is another format's.
    const CBridgeFormat* Check(const CBridgeFormat& format, const CString& path, CString& why) const;

    // The format of a file made from one of `format` (results computed from
    // it): the format itself, or rvxu for a format that is only read.
    const CBridgeFormat& OutputFormat(const CBridgeFormat& format) const;
    // The format's extensions (".rvx0, .rvx1, ...") for messages.
    static CString Extensions(const CBridgeFormat& format);

    // Makes the bridge of `format` for `manager` and opens `path`; false with
    // the one-line reason (naming the file) in `why`.
    static bool Open(const CBridgeFormat& format, CTidewell& manager, const CString& path, CString& why);

    // "known: .mesh, .rvxu, ..." for messages.
    CString KnownExtensions() const;

private:
    CBridgeRegistry();

    std::vector<CBridgeFormat> m_formats;
};

} // namespace Vorn
