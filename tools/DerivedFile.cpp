#include "DerivedFile.h"

#include "model/ABridge.h"
#include "model/CFileDef.h"
#include "model/CSpatialDef.h"
#include "model/CTidewell.h"

namespace Vorn {

const CBridgeFormat* DerivedFileFormat(const char* command, const CBridgeFormat& in, const CString& out,
                                       CString& why) {
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    const CBridgeFormat& format = registry.OutputFormat(in);
    if (registry.ByExtension(out) != &format) {
        why = out + ": " + command + " writes its input's format (" + CBridgeRegistry::Extensions(format) + ")";
        return nullptr;
    }
    return &format;
}

ABridge* MakeDerivedFile(const CBridgeFormat& format, CTidewell& source, CTidewell& target) {
    ABridge* bridge = format.make(&target);
    ABridge& sourceBridge = *source.Bridge();
    for (const char* option : {"DataType", "FileType", "StatType", "TimeAxisType"}) {
        try {
            bridge->SetOption(option, sourceBridge.GetOption(option));
        } catch (const CString&) {
            // an option the source's format does not have
        }
    }
    target.FileDef()->Title(source.FileDef()->Title());
    target.FileDef()->Description(source.FileDef()->Description());
    target.DefaultSpatialDef(source.DefaultSpatialDef());
    return bridge;
}

} // namespace Vorn
