/*
 * Shared steps for commands that write a file derived from their input. DerivedFileFormat picks
 * the writable format for the input's format and checks that OUT's extension names it.
 * MakeDerivedFile then creates a bridge of that format on the target manager. It copies four
 * bridge options, the title, the description and the geometry from the source. The caller checks
 * the format first, then sets up the target and adds time and items afterwards.
 */
#include "DerivedFile.h"

#include "model/ABridge.h"
#include "model/CFEMInfo.h"
#include "model/CFileDef.h"
#include "model/CSpatialDef.h"
#include "model/CTidewell.h"

namespace Vorn {

const CBridgeFormat* DerivedFileFormat(const char* command, const CBridgeFormat& in, const CString& out,
                                       CString& why) {
    const CBridgeRegistry& registry = CBridgeRegistry::Instance();
    const CBridgeFormat& format = registry.OutputFormat(in);
    // Formats are compared as registry entries, so an OUT whose extension belongs to another
    // format, or to none, is refused.
    if (registry.ByExtension(out) != &format) {
        why = out + ": " + command + " writes its input's format (" + CBridgeRegistry::Extensions(format) + ")";
        return nullptr;
    }
    return &format;
}

ABridge* MakeDerivedFile(const CBridgeFormat& format, CTidewell& source, CTidewell& target) {
    ABridge* bridge = format.make(&target);
    ABridge& sourceBridge = *source.Bridge();
    // Each option is copied on its own; a GetOption or SetOption that throws CString skips only
    // that option.
    for (const char* option : {"DataType", "FileType", "StatType", "TimeAxisType"}) {
        try {
            bridge->SetOption(option, sourceBridge.GetOption(option));
        } catch (const CString&) {
            // an option the source's format does not have
        }
    }
    target.FileDef()->Title(source.FileDef()->Title());
    target.FileDef()->Description(source.FileDef()->Description());
    // A mesh is shared, not copied: the output only writes it.
    CSmartPtr<CSpatialDef> spatial = source.DefaultSpatialDef();
    if (CSmartPtr<CFEMInfo> mesh = spatial ? spatial->FEMInfo() : nullptr) {
        CString projection = spatial->Projection();
        // A mesh gets a new definition for the target with the source's projection, unit and the
        // same mesh object. A grid, or a missing spatial definition, is passed on as it is.
        spatial = CSpatialDef::CreateFEMDef(projection, spatial->QTYUnit(), mesh, &target);
    }
    target.DefaultSpatialDef(spatial);
    return bridge;
}

} // namespace Vorn
