// CMeshFileParser on texts in memory: the number forms it takes, the limits
// that guard allocations, and the records it builds.
#include "bridges/mesh/CMeshFileParser.h"
#include "bridges/mesh/CMeshFileWriter.h"

#include "model/CFEMInfo.h"
#include "support/FileText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Vorn;

namespace {

// Every case runs on a fresh parser and mesh, so nothing carries over between texts. A node line
// is an id, three reals and a whole-number code: 1.5 and 2147483648 fail in the fifth field, while
// 2147483647 and -2147483648, the int limits, pass. An element line is an id followed by as many
// node ids as the header's second number, so "1 1 1 1" under "1 3 21" is element 1 on node 1 three
// times.
TEST(MeshFileParser, AcceptsOrRejectsAsTheFormatSays) {
    struct Case {
        const char* text;
        const char* error; // empty: accepted
    };
    const Case cases[] = {
        // Empty meshes and the smallest possible lines: the byte limits are exact.
        {"0\n0 3 21\n", ""},
        {"1\n1 0 0 0 0\n0 3 21\n", ""},
        {"3\n1 0 0 0 0\n2 0 0 0 0\n3 0 0 0 0\n1 3 21\n1 1 2 3", ""},
        {"2\n1 0 0 0 0\n2 0 0 0 0\n0 3 21\n", ""},
        {"2\n1 0 0 0 0\n", "line 3: the file ends before node 2 of 2"},
        {"2\n1 0 0 0 0\n2 0 0 0 0\n", "line 4: the file ends before the element header"},
        {"3\n1 0 0 0 0\n2 0 0 0 0\n3 0 0 0 0\n2 3 21\n1 1 2 3", "line 7: the file ends before element 2 of 2"},
        // A count larger than the rest of the file holds: the short line is named.
        {"3\n1 0 0 0 0\n2 0 0 0 0\n3 0 0 0 0\n9 3 21\n1 1 2 3\n2 1", "line 7: element 2 lists 1 node id, the header says 3"},
        {"\xEF\xBB\xBF" "0\n0 4 0\n", ""},
        // Extra fields after a record are ignored; a blank line is not a record.
        {"1 P\n1 0 0 0 0 extra\n1 3 21 more\n9 1 1 1 and more\n", ""},
        {"1\n\n1 0 0 0 0\n0 3 21\n", "line 2: node line needs 5 numbers"},
        // Numbers: what C's scanning takes, in the C locale's notation only.
        {"1\n+1 .5 1. -0 +0\n0 3 21\n", ""},
        {"1\n1 1,5 0 0 0\n0 3 21\n", "line 2: node line holds something other than 5 numbers"},
        {"1\n1 nan 0 0 0\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 inf 0 0\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 0 1e999 0\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 0 0x10 0\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 0 1e 0\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 0 0 1.5\n0 3 21\n", "line 2: node line holds"},
        {"1\n00000000000001 0 0 0 2147483647\n0 3 21\n", ""},
        {"1\n1 0 0 0 -2147483648\n0 3 21\n", ""},
        {"1\n1 0 0 0 2147483648\n0 3 21\n", "line 2: node line holds"},
        {"1\n99999999999 0 0 0 0\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 0 0 +-1\n0 3 21\n", "line 2: node line holds"},
        {"1\n1 0 0 0 -\n0 3 21\n", "line 2: node line holds"},
        {"1x\n", "line 1: the node count is not a whole number"},
        {"  \n", "line 1: no node count"},
        {"1\n1 0 0 0 0\n1 3\n1 1 1 1\n", "line 3: the element header needs 3 whole numbers"},
        {"1\n1 0 0 0 0\n-1 3 21\n", "line 3: negative element count -1"},
        {"1\n1 0 0 0 0\n1 2 21\n1 1 1\n", "line 3: 2 nodes per element"},
        {"1\n1 0 0 0 0\n1 3 21\n\n1 1 1 1\n", "line 4: empty line where element 1 was expected"},
        {"1\n1 0 0 0 0\n1 3 21\nx 1 1 1\n", "line 4: the id of element 1 is not a whole number"},
        {"1\n1 0 0 0 0\n1 3 21\n1 1 one 1\n", "line 4: node id 2 of element 1 is not a whole number"},
        {"1\n1 0 0 0 0\n1 3 21\n1 1 1 -1\n", "line 4: element 1 names node -1, outside 1 to 1"},
        {"1\n1 0 0 0 0\n2 3 21\n1 1 1 1        \n", "line 5: the file ends before element 2 of 2"},
        {"9999999999\n", "line 1: 9999999999 nodes, more than a mesh can hold"},
        {"1\n1 0 0 0 0\n2147483647 3 21\n1 1 1 1\n", "line 3: 2147483647 elements, more than a mesh can hold"},
        // A count far beyond the file with ids out of order allocates by the file, not the count.
        {"2000000000\n2 0 0 0 0\n2 0 0 0 0\n", "line 3: node id 2 was already given on line 2"},
        {"2000000000\n7 0 0 0 0\n", "line 3: the file ends before node 2 of 2000000000"},
        {"1\n1 0 0 0 0\n1 1 21\n1 1\n", "line 3: 1 node per element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CMeshFileParser parser;
        CMeshContents mesh;
        const bool ok = parser.Parse(c.text, mesh);
        // An empty expected text means the case must be accepted. On any mismatch the parser's own
        // message is printed, so an accepted case that fails still shows its error.
        EXPECT_EQ(ok, *c.error == 0) << parser.Error().GetString();
        if (!ok) {
            EXPECT_TRUE(parser.Error().str().starts_with(c.error)) << parser.Error().GetString();
        }
    }
}

// Element node ids must lie in 1 to N for the N nodes of the file. Ids 10 to 40 under a count of 4
// are rejected at the first one named, 10.
TEST(MeshFileParser, BuildsTheMeshRecords) {
    const std::string text = "4 LONG/LAT\n"
                             "10 0 0 +1.5e1 7\n"
                             "20 2 0 .5 0\n"
                             "30 2 2 -1. 0\n"
                             "40 0 2 -0 0\n"
                             "1 4 99\n"
                             "5 10 20 30 40\n"; // ids beyond N cannot be named by elements
    CMeshFileParser parser;
    CMeshContents mesh;
    ASSERT_FALSE(parser.Parse(text, mesh));
    EXPECT_EQ(parser.Error(), "line 7: element 1 names node 10, outside 1 to 4");

    // The node ids 4, 3, 2 and 1 appear in file order, and the node index follows the line, not
    // the id: id 4 becomes index 0, so element "5 4 3 2 1" maps to indices 0, 1, 2 and 3. The
    // parser that just failed is reused here.
    const std::string numbered = "4 LONG/LAT\n"
                                 "4 0 0 +1.5e1 7\n"
                                 "3 2 0 .5 0\n"
                                 "2 2 2 -1. 0\n"
                                 "1 0 2 -0 0\n"
                                 "1 4 99\n"
                                 "5 4 3 2 1\n";
    ASSERT_TRUE(parser.Parse(numbered, mesh)) << parser.Error().GetString();
    EXPECT_EQ(mesh.projection, "LONG/LAT");
    EXPECT_EQ(mesh.nodesPerElement, 4);
    EXPECT_EQ(mesh.elementType, 99);
    ASSERT_EQ(mesh.NodeCount(), 4u);
    EXPECT_EQ(mesh.nodes.codes[0], 7);
    // "+1.5e1", ".5", "-1." and "-0" in the fourth field read as 15, 0.5, -1 and -0.
    EXPECT_EQ(mesh.nodes.z[0], 15.0);
    EXPECT_EQ(mesh.nodes.z[1], 0.5);
    EXPECT_EQ(mesh.nodes.z[2], -1.0);
    ASSERT_EQ(mesh.ElementCount(), 1u);
    const auto nodes = mesh.elementNodes[0];
    EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.end()), (std::vector<int>{0, 1, 2, 3}));

    // The element's id comes out as 1, not the 5 at the start of its line.
    CSmartPtr<CFEMInfo> info = mesh.TakeFEMInfo();
    ASSERT_EQ(info->Elements().size(), 1u);
    const CElementDescription& element = info->Elements()[0];
    EXPECT_EQ(element.id, 1);
    EXPECT_EQ(element.code, 99);
    // The centre is the mean of the four nodes: x (0+2+2+0)/4 = 1, y (0+0+2+2)/4 = 1, z
    // (15+0.5-1+0)/4 = 14.5/4. The corners are the per-axis minimum and maximum, (0,0,-1) and
    // (2,2,15).
    EXPECT_EQ(element.centre, CCoordinate(1, 1, 14.5 / 4));
    EXPECT_EQ(element.minCorner, CCoordinate(0, 0, -1));
    EXPECT_EQ(element.maxCorner, CCoordinate(2, 2, 15));
    EXPECT_EQ(info->NumNodes(), 4);
    // There is one connection list per node, and node index 3 (id 1) belongs to the single
    // element.
    EXPECT_EQ(info->NodeElementConnections().size(), 4u);
    EXPECT_EQ(info->NodeElementConnections()[3].size(), 1u);
}

// A file is read through a buffer that moves along whole lines; any buffer
// size, down to lines longer than it, must read as the text in memory does.
TEST(MeshFileParser, ReadsFilesThroughAnyBufferSize) {
    // A fixture the memory parser rejects is checked too: the file parse must then fail with the
    // same message behind the path.
    for (const char* name : {"estuary.mesh", "crlf_tabs.mesh", "quad.mesh", "element_id_unknown.mesh", "truncated.mesh"}) {
        const std::string path = test::Fixture(std::string("mesh/") + name);
        const std::string text = test::ReadText(path);
        ASSERT_FALSE(text.empty()) << path;
        CMeshFileParser memory;
        CMeshContents expected;
        const bool accepted = memory.Parse(text, expected);
        // Sizes 1 and 7 cut lines into many pieces. text.size() lets a single read hold the whole
        // file, and kReadBuffer is the parser's own constant.
        for (std::size_t buffer : {std::size_t(1), std::size_t(7), std::size_t(64), text.size(), CMeshFileParser::kReadBuffer}) {
            SCOPED_TRACE(std::string(name) + ", buffer " + std::to_string(buffer));
            CMeshFileParser file;
            CMeshContents mesh;
            ASSERT_EQ(file.ParseFile(CString(path), mesh, buffer), accepted) << file.Error().GetString();
            if (!accepted) {
                // The file parser's message is the memory parser's behind "PATH: ", so the line
                // numbers must not depend on where the buffer was cut.
                EXPECT_EQ(file.Error(), CString(path) + ": " + memory.Error());
                continue;
            }
            EXPECT_EQ(mesh.projection, expected.projection);
            ASSERT_EQ(mesh.NodeCount(), expected.NodeCount());
            ASSERT_EQ(mesh.ElementCount(), expected.ElementCount());
            EXPECT_EQ(mesh.nodes.x, expected.nodes.x);
            EXPECT_EQ(mesh.nodes.z, expected.nodes.z);
            for (std::size_t e = 0; e < mesh.ElementCount(); ++e) {
                const auto a = mesh.elementNodes[e], b = expected.elementNodes[e];
                // The element node lists are compared value by value with std::equal.
                EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "element " << e + 1;
            }
        }
    }
}

// Every number the writer takes reads back; NaN and infinities are refused
// with the node and the number named, and add nothing to the text.
TEST(MeshFileWriter, RefusesNumbersThatCannotBeReadBack) {
    struct Case {
        double x, y, value;
        const char* error;
    };
    const double inf = HUGE_VAL;
    const Case cases[] = {
        {std::nan(""), 0, 0, "node 7 has the x coordinate nan, which a .mesh file cannot hold"},
        {0, -inf, 0, "node 7 has the y coordinate -inf, which a .mesh file cannot hold"},
        {0, 0, inf, "node 7 has the value inf, which a .mesh file cannot hold"},
    };
    for (const Case& c : cases) {
        CMeshFileWriter writer;
        // A refused node leaves Text() empty, so the check happens before anything is appended.
        EXPECT_FALSE(writer.Node(7, c.x, c.y, c.value, 0));
        EXPECT_EQ(writer.Error(), c.error);
        EXPECT_EQ(writer.Text(), "");
    }
    CMeshFileWriter writer;
    // 1e308 is near the largest double, -5e-324 is the smallest subnormal magnitude, and 0.1 has
    // no exact binary form. Reading each back equal under EXPECT_EQ needs the written digits to
    // name exactly the same double.
    EXPECT_TRUE(writer.Node(7, 1e308, -5e-324, 0.1, -3));
    CMeshContents mesh;
    CMeshFileParser parser;
    // The writer's text is a single node line. The count before it and an empty element header
    // after it make a full file, and this parses only if that text ends its line.
    EXPECT_TRUE(parser.Parse("1\n" + writer.Text() + "0 3 21\n", mesh)) << parser.Error().GetString();
    ASSERT_EQ(mesh.NodeCount(), 1u);
    EXPECT_EQ(mesh.nodes.x[0], 1e308);
    EXPECT_EQ(mesh.nodes.y[0], -5e-324);
    EXPECT_EQ(mesh.nodes.z[0], 0.1);
}

} // namespace
