/*
 * Checks CProbePoints::Parse on CSV text. A header line, CRLF endings, blank lines and padded
 * fields are accepted, z is optional, and each point keeps its source line. Bad input fails with
 * one message naming the file, the line and the offending field or count.
 */
#include "CProbePoints.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

TEST(CProbePoints, ReadsPointsWithOptionalHeightAndHeader) {
    std::vector<CProbePoint> points;
    std::string why;
    ASSERT_TRUE(CProbePoints::Parse("\xEF\xBB\xBFx,y,z\r\n 1.5 , -2e3\r\n\r\n+3,4,-0.25\n", "p.csv", points, why)) << why;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].x, 1.5);
    EXPECT_EQ(points[0].y, -2000);
    EXPECT_FALSE(points[0].hasZ);
    EXPECT_EQ(points[0].line, 2);
    EXPECT_EQ(points[1].z, -0.25);
    EXPECT_TRUE(points[1].hasZ);
    EXPECT_EQ(points[1].line, 4);
}

TEST(CProbePoints, NamesTheLineAtFault) {
    // A decimal comma locale does not change how numbers read.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"1,2\nx,y\n", "p.csv: line 2: 'x' is not a number"},
        {"x,y\n1;2\n", "p.csv: line 2: expected x,y or x,y,z, found 1 field"},
        {"1,2,3,4\n", "p.csv: line 1: expected x,y or x,y,z, found 4 fields"},
        {"1,2\n3,nan\n", "p.csv: line 2: 'nan' is not a number"},
        {"1,2\n3,1e999\n", "p.csv: line 2: '1e999' is not a number"},
        {"1,2\n3,,\n", "p.csv: line 2: '' is not a number"},
        {"1,2\n+-3,4\n", "p.csv: line 2: '+-3' is not a number"},
        {"1,2\n3,4\x01\n", "p.csv: line 2: '4?' is not a number"},
        {"x,y\n\n", "p.csv: no points"},
        {"", "p.csv: no points"},
    };
    for (const auto& c : cases) {
        std::vector<CProbePoint> points;
        std::string why;
        EXPECT_FALSE(CProbePoints::Parse(c.text, "p.csv", points, why)) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    std::setlocale(LC_ALL, "C");
}
