/*
 * Checks how a zone's origin and the ellipsoid constants are read from settings text.
 * ReadZoneOrigin gets the bare value of a zone entry and returns how many fields it read;
 * LoadProjectionParams gets a whole file, a zone and a datum number. The zone selects the entry
 * under [coordinate], the datum the field in radius and henpei, and a zone that is not found gives
 * a failed Status whose reason says so.
 */
#include "geodesy/projection_params.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::HasSubstr;

// The value has longitude before latitude. The fields member is the expected return value; the six
// numbers are what the params must hold afterwards.
struct OriginCase {
    const char* name;
    const char* value;
    int fields;
    std::int32_t lonDeg, lonMin;
    double lonSec;
    std::int32_t latDeg, latMin;
    double latSec;
};

// Empty fields are not counted, but fields without a number are: x,30,y, 34,45,30 still returns 6.
// Minutes stop at the decimal point, so 30.5 gives 30 and the .5 does not slip into the seconds.
const OriginCase kOrigins[] = {
    {"a blank after the third field", "135,30,15.5, 34,45,30", 6, 135, 30, 15.5, 34, 45, 30.0},
    {"a second comma after the third field", "135,30,15.5,,34,45,30", 6, 135, 30, 15.5, 34, 45, 30.0},
    // the character behind the third field is not passed over unread, so no digit is lost
    {"single commas keep the first digit of the latitude", "135,30,15.5,34,45,30", 6, 135, 30, 15.5, 34, 45, 30.0},
    {"a blank after every comma", "135, 30, 15.5, 34, 45, 30", 6, 135, 30, 15.5, 34, 45, 30.0},
    {"whole-number minutes drop a fraction", "135,30.5,15.5, 34,45,30", 6, 135, 30, 15.5, 34, 45, 30.0},
    {"leading and doubled commas are one separator", ",,135,,30,15.5,,,34,45,30,", 6, 135, 30, 15.5, 34, 45, 30.0},
    {"negative degrees keep their minutes", "-5,30,0,-1,15,7.25", 6, -5, 30, 0.0, -1, 15, 7.25},
    {"five fields give latitude seconds 0", "135,30,15.5, 34,45", 5, 135, 30, 15.5, 34, 45, 0.0},
    {"four fields give latitude minutes and seconds 0", "135,30,15.5, 34", 4, 135, 30, 15.5, 34, 0, 0.0},
    {"a seventh field is not read", "1,2,3,4,5,6,7", 6, 1, 2, 3.0, 4, 5, 6.0},
    {"a field without a number reads 0", "x,30,y, 34,45,30", 6, 0, 30, 0.0, 34, 45, 30.0},
    {"an empty value reads all zeros", "", 0, 0, 0, 0.0, 0, 0, 0.0},
};

TEST(ReadZoneOrigin, FieldsAndSeparators) {
    for (const OriginCase& c : kOrigins) {
        SCOPED_TRACE(std::string(c.name) + ": \"" + c.value + "\"");
        // every field starts as something else, so a field that is not assigned shows
        ProjectionParams p;
        p.originLonDeg = p.originLonMin = p.originLatDeg = p.originLatMin = 99;
        p.originLonSec = p.originLatSec = 99.0;
        EXPECT_EQ(ReadZoneOrigin(c.value, p), c.fields);
        EXPECT_EQ(p.originLonDeg, c.lonDeg);
        EXPECT_EQ(p.originLonMin, c.lonMin);
        // Exact comparison works because 15.5, 7.25 and the whole numbers have exact binary forms.
        EXPECT_EQ(p.originLonSec, c.lonSec);
        EXPECT_EQ(p.originLatDeg, c.latDeg);
        EXPECT_EQ(p.originLatMin, c.latMin);
        EXPECT_EQ(p.originLatSec, c.latSec);
    }
}

// The entries 1 and 120 stand before 12, so a search by prefix would meet a wrong one first.
const char* const kSettings =
    "[coordinate]\n"
    "1=1,0,0, 1,0,0\n"
    "120=120,0,0, 20,0,0\n"
    "12=142,15,0, 44,0,0\n"
    "9=139,50,0, 36,0,0\n"
    "[constant]\n"
    "radius=6378137,6377397.155\n"
    "henpei=298.257222101,299.152813\n"
    "m0=0.9999,1\n";

TEST(LoadProjectionParams, ZoneKeyAndDatumField) {
    testing::TempDir dir;
    const std::string path = dir.File("quorlin.ini");
    testing::WriteFile(path, kSettings);

    ProjectionParams p;
    ASSERT_TRUE(LoadProjectionParams(path, 12, 0, p).ok());
    // "12" matches neither "1" nor "120"
    EXPECT_EQ(p.originLonDeg, 142);
    EXPECT_EQ(p.originLonMin, 15);
    EXPECT_EQ(p.originLatDeg, 44);
    EXPECT_EQ(p.radius, 6378137.0);
    EXPECT_EQ(p.henpei, 298.257222101);
    EXPECT_EQ(p.m0, 0.9999);  // the 1 behind it is not read

    // Datum 1 takes the second field of radius and henpei. It does not choose the field of m0,
    // where a 1 would show in the last check.
    ProjectionParams q;
    ASSERT_TRUE(LoadProjectionParams(path, 9, 1, q).ok());
    EXPECT_EQ(q.originLonDeg, 139);
    EXPECT_EQ(q.originLonMin, 50);
    EXPECT_EQ(q.originLatDeg, 36);
    EXPECT_EQ(q.radius, 6377397.155);
    EXPECT_EQ(q.henpei, 299.152813);
    EXPECT_EQ(q.m0, 0.9999);
}

TEST(LoadProjectionParams, RefusesAZoneWrittenWithALeadingZero) {
    testing::TempDir dir;
    const std::string path = dir.File("quorlin.ini");
    // The rest of the file is complete, so only the key can cause the refusal: keys are compared
    // as text, and 09 is not 9.
    testing::WriteFile(path, "[coordinate]\n09=139,50,0, 36,0,0\n[constant]\nradius=1\nhenpei=2\nm0=1\n");
    ProjectionParams p;
    const Status s = LoadProjectionParams(path, 9, 0, p);
    ASSERT_FALSE(s.ok());
    EXPECT_THAT(s.reason(), HasSubstr("zone 9 is not in the settings file " + path));
    EXPECT_THAT(s.reason(), HasSubstr("no entry \"9\" in [coordinate]"));
    EXPECT_EQ(p.originLonDeg, 0);  // untouched
}

}  // namespace
}  // namespace quorlin
