// tidewell: the command-line face of the library.
//
//   tidewell info FILE    prints the file's definitions, as ncdump -h does
//
// The bridge is chosen by the file's extension; a format is one line of
// kFormats.
#include "DefinitionReport.h"

#include "bridges/CMeshBridge.h"
#include "foundation/CNotSupportedException.h"
#include "model/CTidewell.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

using namespace Vorn;

namespace {

// Makes the format's bridge for `manager` and opens `path` with it; empty on
// success, else the reason.
using OpenFunction = CString (*)(CTidewell& manager, const CString& path);

struct CFormat {
    const char* extension; // lower case, with the dot
    const char* description;
    OpenFunction open;
};

CString OpenMesh(CTidewell& manager, const CString& path) {
    CMeshBridge* bridge = new CMeshBridge(&manager); // the manager holds it from here
    if (bridge->Open(path).IsSuccess()) return CString();
    return bridge->LastError().IsEmpty() ? path + ": cannot open" : bridge->LastError();
}

const CFormat kFormats[] = {
    {".mesh", "triangle or quadrangle mesh with one bathymetry value per node (text)", OpenMesh},
};

const CFormat* FormatOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const CFormat& format : kFormats)
        if (extension == format.extension) return &format;
    return nullptr;
}

void Usage(std::ostream& out) {
    out << "usage: tidewell info FILE\n"
           "       tidewell --help\n"
           "\n"
           "  info FILE   print what FILE holds: its title and name, the time axis, the\n"
           "              geometry (projection, mesh or grid size, extent) and each item\n"
           "              with its type, unit, where its values sit and its undefined value\n"
           "\n"
           "The file's extension selects the format:\n";
    for (const CFormat& format : kFormats) out << "  " << format.extension << "       " << format.description << "\n";
    out << "\nExit status: 0 on success, 1 when FILE cannot be read, 2 on wrong usage.\n";
}

int Info(const std::string& path) {
    const CFormat* format = FormatOf(path);
    if (!format) {
        std::string known;
        for (const CFormat& f : kFormats) known += std::string(known.empty() ? "" : ", ") + f.extension;
        std::cerr << "tidewell: " << path << ": unknown file type (known: " << known << ")\n";
        return 1;
    }
    CSmartPtr<CTidewell> manager = new CTidewell();
    if (CString why = format->open(*manager, CString(path)); !why.IsEmpty()) {
        std::cerr << "tidewell: " << why.GetString() << "\n";
        return 1;
    }
    std::cout << "format:\n  " << format->description << "\n";
    PrintDefinitions(*manager, std::cout);
    manager->Close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(std::cout);
        return 0;
    }
    if (argc != 3 || std::strcmp(argv[1], "info") != 0) {
        if (argc >= 2) std::cerr << "tidewell: unknown command or wrong arguments\n\n";
        Usage(std::cerr);
        return 2;
    }
    // The library reports some faults by throwing texts or heap objects.
    try {
        return Info(argv[2]);
    } catch (const CString& message) {
        std::cerr << "tidewell: " << argv[2] << ": " << message.GetString() << "\n";
    } catch (CNotSupportedException* e) {
        std::cerr << "tidewell: " << argv[2] << ": " << e->Message().GetString() << "\n";
        delete e;
    } catch (const char* message) {
        std::cerr << "tidewell: " << argv[2] << ": " << message << "\n";
    } catch (const std::exception& e) {
        std::cerr << "tidewell: " << argv[2] << ": " << e.what() << "\n";
    }
    return 1;
}
