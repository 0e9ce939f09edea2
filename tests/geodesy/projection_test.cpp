/*
 * Checks the projection from the ellipsoid up: InitEllipsoidTerms turns an ellipsoid and a
 * latitude into radii and eccentricities, MeridianArcLength turns those into a distance from the
 * equator, and ProjectToPlane turns a latitude and longitude in radians into plane x (north) and y
 * (east), in metres from a zone's origin. Some checks compare with published values within a
 * tolerance. Others demand bit-exact equality where the arithmetic allows it, such as symmetry,
 * the origin and the central meridian, so regrouping an expression can fail them. The kPrinted
 * table pins the digits that are printed.
 */
#include "geodesy/projection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "common/number_text.h"
#include "geodesy/ellipsoid_terms.h"
#include "geodesy/meridian_arc.h"
#include "tests/support/hex_text.h"

namespace quorlin {
namespace {

// Each ellipsoid is given by its semi-major axis in metres and its inverse flattening, the two
// values that ProjectionParams carries as radius and henpei. b = a (1 - 1/F): 6378137 less 6378137
// / 298.257222101 = 21384.686 gives 6356752.314.
constexpr double kGrs80A = 6378137.0;
constexpr double kGrs80F = 298.257222101;
constexpr double kBesselA = 6377397.155;
constexpr double kBesselF = 299.152813;

// Published constants of GRS80 (Moritz, "Geodetic Reference System 1980"): e^2, e'^2, b, the
// polar radius of curvature c and the quarter meridian.
constexpr double kGrs80E2 = 0.00669438002290;
constexpr double kGrs80SecondE2 = 0.00673949677548;
constexpr double kGrs80B = 6356752.3141;
constexpr double kGrs80C = 6399593.6259;
constexpr double kGrs80QuarterMeridian = 10001965.7293;

using testing::HexAndDecimal;

TEST(InitEllipsoidTerms, AgreesWithThePublishedGrs80Constants) {
    const EllipsoidTerms t = InitEllipsoidTerms(kGrs80A, kGrs80F, 0.6);
    // The published figures have 14 decimals, so their own rounding can use up half of this
    // tolerance.
    EXPECT_NEAR(t.eccentricity * t.eccentricity, kGrs80E2, 1e-14);
    EXPECT_NEAR(t.secondEccentricity * t.secondEccentricity, kGrs80SecondE2, 1e-14);
    EXPECT_NEAR(t.semiMinorAxis, kGrs80B, 0.0001);  // within 0.1 mm
    EXPECT_NEAR(t.polarRadius, kGrs80C, 0.0001);
    EXPECT_EQ(t.flattening, 1.0 / kGrs80F);
    EXPECT_EQ(t.semiMajorAxis, kGrs80A);
    EXPECT_EQ(t.inverseFlattening, kGrs80F);
    EXPECT_EQ(t.latitude, 0.6);
    // M N = R^2, whatever the latitude
    EXPECT_NEAR(t.meridianRadius * t.primeVerticalRadius / (t.meanRadius * t.meanRadius), 1.0, 1e-15);
}

TEST(InitEllipsoidTerms, EquatorAndPole) {
    for (const double F : {kGrs80F, kBesselF}) {
        SCOPED_TRACE(F);
        // With V^2 = 1 + e'^2 cos^2 and W^2 = 1 - e^2 sin^2, latitude 0 leaves the whole of e'^2
        // in V and nothing of e^2 in W; at the pole it is the other way round.
        const EllipsoidTerms equator = InitEllipsoidTerms(kGrs80A, F, 0.0);
        // cos 0 = 1 and sin 0 = 0 exactly
        EXPECT_EQ(equator.vFactor, std::sqrt(equator.secondEccentricity * equator.secondEccentricity + 1.0));
        EXPECT_EQ(equator.wFactor, 1.0);
        EXPECT_NEAR(equator.primeVerticalRadius, kGrs80A, 1e-6);  // N = a on the equator
        // The meridian is curved most sharply at the equator: for GRS80, 6378137 * (1 -
        // 0.00669438) = 6335439.3 m, about 43 km less than a.
        EXPECT_NEAR(equator.meridianRadius, kGrs80A * (1.0 - equator.eccentricity * equator.eccentricity), 1e-6);

        // cos(pi/2) is about 6e-17, too small to move V from 1
        const EllipsoidTerms pole = InitEllipsoidTerms(kGrs80A, F, kPi / 2);
        EXPECT_EQ(pole.vFactor, 1.0);
        // N = c / V, so a V of exactly 1 makes N the polar radius without rounding.
        EXPECT_EQ(pole.primeVerticalRadius, pole.polarRadius);
        EXPECT_NEAR(pole.wFactor, pole.semiMinorAxis / kGrs80A, 1e-15);
    }
}

TEST(InitEllipsoidTerms, EccentricitiesDependOnTheFlatteningAlone) {
    // The two calls differ in axis and latitude and share only the flattening. Equality to the
    // last bit holds when e^2 is formed from the flattening alone, as f (2 - f); a route through b
    // = a - a f would bring in rounding that depends on a.
    const EllipsoidTerms small = InitEllipsoidTerms(1.0, kBesselF, 0.7);
    const EllipsoidTerms large = InitEllipsoidTerms(kBesselA, kBesselF, -0.2);
    EXPECT_EQ(small.eccentricity, large.eccentricity);
    EXPECT_EQ(small.secondEccentricity, large.secondEccentricity);
}

// The terms belong to one latitude, so each arc needs its own set. The length counts from the
// equator and is negative to the south.
double Arc(double a, double F, double latitude) { return MeridianArcLength(InitEllipsoidTerms(a, F, latitude)); }

TEST(MeridianArcLength, ZeroOnTheEquatorAndTheQuarterMeridianAtThePole) {
    EXPECT_EQ(Arc(kGrs80A, kGrs80F, 0.0), 0.0);
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(Arc(kGrs80A, kGrs80F, 0.0)));
    EXPECT_NEAR(Arc(kGrs80A, kGrs80F, kPi / 2), kGrs80QuarterMeridian, 0.001);  // within 1 mm
}

TEST(MeridianArcLength, OddAndStrictlyGrowing) {
    for (const double F : {kGrs80F, kBesselF}) {
        SCOPED_TRACE(F);
        // Below any arc, so the first comparison, about -10,002 km at the south pole, passes.
        double previous = -1e300;
        for (int i = -1000; i <= 1000; ++i) {
            // 2001 latitudes from pole to pole, 0.09 degrees or roughly 10 km apart.
            const double latitude = (kPi / 2) * i / 1000.0;
            const double north = Arc(kGrs80A, F, latitude);
            const double south = Arc(kGrs80A, F, -latitude);
            // Can be exact because the arc is an odd function and rounding to nearest treats both
            // signs alike, so mirrored inputs give mirrored results bit for bit.
            ASSERT_EQ(south, -north) << "latitude " << HexAndDecimal(latitude);
            ASSERT_GT(north, previous) << "latitude " << HexAndDecimal(latitude);
            previous = north;
        }
    }
}

// Zone IX of the delivered settings, on GRS80.
ProjectionParams ZoneNine() {
    // The seconds and the latitude minutes are left at what ProjectionParams starts with, which
    // has to be 0 for the origin to be 36 00' 00" N, 139 50' 00" E.
    ProjectionParams p;
    p.originLonDeg = 139;
    p.originLonMin = 50;
    p.originLatDeg = 36;
    p.m0 = 0.9999;
    p.radius = kGrs80A;
    p.henpei = kGrs80F;
    return p;
}

TEST(ProjectToPlane, TheOriginItselfGivesExactlyZero) {
    struct Case {
        const char* name;
        std::int32_t lonDeg, lonMin;
        double lonSec;
        std::int32_t latDeg, latMin;
        double latSec;
    };
    const Case cases[] = {
        {"whole degrees", 138, 30, 0.0, 36, 0, 0.0},
        {"minutes and seconds", 135, 30, 15.5, 34, 45, 30.0},
        {"south and west of Greenwich", -5, 30, 0.0, -1, 15, 7.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectionParams p = ZoneNine();
        p.originLonDeg = c.lonDeg;
        p.originLonMin = c.lonMin;
        p.originLonSec = c.lonSec;
        p.originLatDeg = c.latDeg;
        p.originLatMin = c.latMin;
        p.originLatSec = c.latSec;
        // Start away from zero, so an output that is never written fails.
        double x = 1.0;
        double y = 1.0;
        // Taking the angles from OriginAngle gives the point the same bits as an origin formed the
        // same way, so both differences are exactly 0. Decimal degrees converted separately might
        // be off in the last bit.
        ProjectToPlane(p, x, y, OriginAngle(c.latDeg, c.latMin, c.latSec), OriginAngle(c.lonDeg, c.lonMin, c.lonSec));
        // Compared as printed text, y before x, so a minus sign in front of a zero would fail too.
        std::string text;
        AppendFixed(text, y, 12);
        text += ',';
        AppendFixed(text, x, 12);
        EXPECT_EQ(text, "0.000000000000,0.000000000000");
    }
}

TEST(ProjectToPlane, OnTheCentralMeridianYIsZeroAndXTheScaledArc) {
    const ProjectionParams p = ZoneNine();
    const double originLatitude = OriginAngle(36, 0, 0.0);
    const double longitude = OriginAngle(139, 50, 0.0);
    // Latitudes on both sides of the origin, up to ten degrees north of it and, with -10, south of
    // the equator, where the arc itself is negative.
    for (const double degrees : {20.0, 35.0, 36.5, 46.0, -10.0}) {
        SCOPED_TRACE(degrees);
        const double latitude = (degrees * kPi) / 180.0;
        double x = 0.0;
        double y = 1.0;
        ProjectToPlane(p, x, y, latitude, longitude);
        EXPECT_EQ(y, 0.0);
        // The arcs are subtracted first and the difference is scaled. Scaling each arc before
        // subtracting rounds differently and could break the exact comparison below.
        const double expected = (Arc(p.radius, p.henpei, latitude) - Arc(p.radius, p.henpei, originLatitude)) * p.m0;
        EXPECT_EQ(x, expected) << HexAndDecimal(x) << " vs " << HexAndDecimal(expected);
    }
}

TEST(ProjectToPlane, SignsFollowTheQuadrantAndMirroringFlipsOnlyY) {
    const ProjectionParams p = ZoneNine();
    const double lambda0 = OriginAngle(139, 50, 0.0);
    const double phi0 = OriginAngle(36, 0, 0.0);
    for (const double offset : {0.001, 0.02, 0.05}) {
        SCOPED_TRACE(offset);
        // lambda0 +- d both exact, so the two longitude differences are exact negatives
        const double d = (lambda0 + offset) - lambda0;
        // lambda0 is about 2.44 and stays between 2 and 4 after adding or taking away 0.05, a
        // range in which doubles have one spacing. Rounding d to that spacing is what makes both
        // sums exact; the raw offset would give differences that need not mirror.
        ASSERT_EQ((lambda0 - d) - lambda0, -d);
        for (const double phi : {phi0 + offset, phi0 - offset}) {
            double xEast = 0.0, yEast = 0.0, xWest = 0.0, yWest = 0.0;
            ProjectToPlane(p, xEast, yEast, phi, lambda0 + d);
            ProjectToPlane(p, xWest, yWest, phi, lambda0 - d);
            EXPECT_GT(yEast, 0.0);
            EXPECT_LT(yWest, 0.0);
            // y is odd in the longitude difference and x even, so mirrored points give the same
            // bits apart from the sign of y.
            EXPECT_EQ(yWest, -yEast) << HexAndDecimal(yWest) << " vs " << HexAndDecimal(yEast);
            EXPECT_EQ(xWest, xEast) << HexAndDecimal(xWest) << " vs " << HexAndDecimal(xEast);
            // Away from the central meridian the parallel bends toward the pole, which adds to x.
            // At offset 0.05 that is about 0.0006 of the radius against 0.05 for the latitude
            // step, so the step still decides the sign.
            if (phi > phi0)
                EXPECT_GT(xEast, 0.0);
            else
                EXPECT_LT(xEast, 0.0);
        }
    }
}

// The printed coordinates, digit for digit, for points within 3 degrees of every zone's origin
// on both ellipsoids. Expected text from an independent transcription of the series in Python 3
// (reference_series.py beside this file, which prints these rows: plain doubles and the same C
// library's sin, cos and tan), so a regrouped expression or a power formed another way shows in
// the last decimals. The first row is the Geospatial Information Authority of Japan's worked
// example for zone IX (36 06' 13.58925" N, 140 05' 16.27815" E: x 11543.6883 m, y 22916.2436 m).
// Other math libraries may round sin, cos or tan differently in the last bit, so the digits are
// checked against glibc only.
struct PrintedCase {
    // Degrees, minutes and seconds with longitude first, as in the settings file; the point below
    // it has latitude first.
    struct {
        std::int32_t lonDeg, lonMin;
        double lonSec;
        std::int32_t latDeg, latMin;
        double latSec;
    } origin;
    int datum;
    double latitudeDegrees;
    double longitudeDegrees;
    const char* printed;
};

// After the first two rows come four for each of 19 origins, two per ellipsoid. The second row is
// the only one whose origin has seconds. Its point, 35 N 133 E, lies south and west of the origin
// near 36.76 N 134.34 E, so both printed numbers are negative. A new row must be computed with the
// scale 0.9999, which the test sets for all of them.
const PrintedCase kPrinted[] = {
    // {origin lon deg, min, sec, lat deg, min, sec}, datum (0 GRS80, 1 Bessel), latitude, longitude, printed Y,X
    {{139, 50, 0.0, 36, 0, 0.0}, 0, 36.103774791666666, 140.08785504166667, "22916.243554323391,11543.688321484360"},
    {{134, 20, 15.5, 36, 45, 30.0}, 1, 35.0, 133.0, "-122087.655142866206,-194241.282553486439"},
    {{129, 30, 0.0, 33, 0, 0.0}, 0, 33.930924291, 128.32888594, "-108272.655458257505,103858.786461054682"},
    {{129, 30, 0.0, 33, 0, 0.0}, 0, 34.049763802, 127.140610903, "-217845.832681609580,118933.951890643148"},
    {{129, 30, 0.0, 33, 0, 0.0}, 1, 33.099446682, 129.437998042, "-5786.506385844225,11028.619408681863"},
    {{129, 30, 0.0, 33, 0, 0.0}, 1, 33.614833184, 128.719728547, "-72393.940499781966,68450.046847595615"},
    {{131, 0, 0.0, 33, 0, 0.0}, 0, 31.540002348, 130.245093231, "-71681.121525624243,-161638.219412918930"},
    {{131, 0, 0.0, 33, 0, 0.0}, 0, 34.953509878, 129.036319501, "-179356.357418244850,218426.827325204213"},
    {{131, 0, 0.0, 33, 0, 0.0}, 1, 31.786871111, 131.861183965, "81547.185647811493,-134178.047519561544"},
    {{131, 0, 0.0, 33, 0, 0.0}, 1, 34.73792924, 133.926867719, "268019.908534872404,196634.503948865837"},
    {{132, 10, 0.0, 36, 0, 0.0}, 0, 37.803425202, 131.952209256, "-18884.613508038601,200138.253867121413"},
    {{132, 10, 0.0, 36, 0, 0.0}, 0, 36.23399188, 132.919624531, "67682.160914030464,26224.295899408935"},
    {{132, 10, 0.0, 36, 0, 0.0}, 1, 34.499951525, 133.38999496, "112328.969988174475,-165709.608656012511"},
    {{132, 10, 0.0, 36, 0, 0.0}, 1, 37.29770156, 135.043772055, "255066.774194512458,147860.066454238142"},
    {{133, 30, 0.0, 33, 0, 0.0}, 0, 31.97413017, 133.172745307, "-30928.984738519521,-113706.076297212072"},
    {{133, 30, 0.0, 33, 0, 0.0}, 0, 34.250409331, 134.939367852, "132576.121500870038,139613.446800696925"},
    {{133, 30, 0.0, 33, 0, 0.0}, 1, 31.036669185, 130.594232359, "-277402.392045744986,-214035.027672809199"},
    {{133, 30, 0.0, 33, 0, 0.0}, 1, 34.695463926, 130.747237514, "-252201.255945854122,191471.861036219314"},
    {{134, 20, 0.0, 36, 0, 0.0}, 0, 36.584595585, 132.807516711, "-136541.801857251150,65946.575508373411"},
    {{134, 20, 0.0, 36, 0, 0.0}, 0, 36.338768397, 134.424648483, "8197.134711120527,37590.579499670632"},
    {{134, 20, 0.0, 36, 0, 0.0}, 1, 35.384702621, 132.429032779, "-172995.204184862610,-66590.124800050908"},
    {{134, 20, 0.0, 36, 0, 0.0}, 1, 36.875743009, 135.632598467, "115815.044306254829,97946.705064794398"},
    {{136, 0, 0.0, 36, 0, 0.0}, 0, 34.829653295, 138.828872, "258787.555694430572,-126184.361311812914"},
    {{136, 0, 0.0, 36, 0, 0.0}, 0, 38.007194381, 135.34055177, "-57909.822758288741,222936.836867124191"},
    {{136, 0, 0.0, 36, 0, 0.0}, 1, 37.229240125, 133.753097289, "-199368.570288740972,138746.934380374005"},
    {{136, 0, 0.0, 36, 0, 0.0}, 1, 36.646590874, 136.294456865, "26325.153535399579,71774.529255944784"},
    {{137, 10, 0.0, 36, 0, 0.0}, 0, 37.199301163, 139.590588741, "215188.828241827869,135826.267204223754"},
    {{137, 10, 0.0, 36, 0, 0.0}, 0, 35.381244231, 139.160545224, "181163.296731120092,-66820.503929582061"},
    {{137, 10, 0.0, 36, 0, 0.0}, 1, 36.710792257, 134.263587247, "-259358.323125741881,82786.912181101143"},
    {{137, 10, 0.0, 36, 0, 0.0}, 1, 35.249897473, 134.824078066, "-213171.667306348041,-80692.343831623279"},
    {{138, 30, 0.0, 36, 0, 0.0}, 0, 36.361515569, 137.721102704, "-69899.980194704462,40392.307007483396"},
    {{138, 30, 0.0, 36, 0, 0.0}, 0, 33.899219032, 140.322207681, "168536.783852544642,-231541.649183558387"},
    {{138, 30, 0.0, 36, 0, 0.0}, 1, 33.43300434, 136.014353462, "-231128.445131040673,-281949.007531541749"},
    {{138, 30, 0.0, 36, 0, 0.0}, 1, 34.18170315, 140.89012001, "220314.923637378961,-199101.864148881927"},
    {{139, 50, 0.0, 36, 0, 0.0}, 0, 36.295063907, 139.766737031, "-5981.522801110170,32739.587793632250"},
    {{139, 50, 0.0, 36, 0, 0.0}, 0, 35.257476512, 137.432958473, "-218436.864902759087,-79734.121070830472"},
    {{139, 50, 0.0, 36, 0, 0.0}, 1, 35.720468966, 138.684165364, "-103957.065421451101,-30400.662057182642"},
    {{139, 50, 0.0, 36, 0, 0.0}, 1, 35.262511142, 137.56936238, "-205984.379868224933,-79458.939672434004"},
    {{140, 50, 0.0, 40, 0, 0.0}, 0, 42.67231709, 142.584931398, "143571.133259904018,298246.759970843268"},
    {{140, 50, 0.0, 40, 0, 0.0}, 0, 39.605743539, 141.225786593, "33701.717847267566,-43696.669474299269"},
    {{140, 50, 0.0, 40, 0, 0.0}, 1, 37.126538491, 143.594940169, "245379.413249633537,-315337.901504329464"},
    {{140, 50, 0.0, 40, 0, 0.0}, 1, 37.957600072, 139.927435771, "-79596.320098257784,-226303.078867685224"},
    {{140, 15, 0.0, 44, 0, 0.0}, 0, 45.492062042, 141.570804519, "103235.561080946092,166640.188094782381"},
    {{140, 15, 0.0, 44, 0, 0.0}, 0, 45.992428619, 138.348313197, "-147315.393050399929,223158.546903560753"},
    {{140, 15, 0.0, 44, 0, 0.0}, 1, 45.191137535, 137.563305379, "-211084.788933934993,135848.390153650573"},
    {{140, 15, 0.0, 44, 0, 0.0}, 1, 46.947336458, 137.432884189, "-214415.745919963520,331354.156433984404"},
    {{142, 15, 0.0, 44, 0, 0.0}, 0, 41.962314205, 145.217049976, "245954.563830201630,-222088.559545185941"},
    {{142, 15, 0.0, 44, 0, 0.0}, 0, 45.059934404, 139.485187433, "-217747.488421327871,121491.151745800234"},
    {{142, 15, 0.0, 44, 0, 0.0}, 1, 42.448575487, 143.085494616, "68718.141780173348,-171984.422903682629"},
    {{142, 15, 0.0, 44, 0, 0.0}, 1, 41.947487205, 144.704560886, "203491.213131527329,-225055.804959312081"},
    {{144, 15, 0.0, 44, 0, 0.0}, 0, 43.633130038, 146.423832056, "175410.080765706138,-38461.632318588367"},
    {{144, 15, 0.0, 44, 0, 0.0}, 0, 43.989970181, 142.230482279, "-161990.148738283315,868.884759289119"},
    {{144, 15, 0.0, 44, 0, 0.0}, 1, 45.685358999, 141.272243456, "-231917.134883585153,191566.295725673466"},
    {{144, 15, 0.0, 44, 0, 0.0}, 1, 45.779532112, 143.009024191, "-96489.625253476857,198465.965511185990"},
    {{142, 0, 0.0, 26, 0, 0.0}, 0, 23.779419513, 140.308681582, "-172386.483653178962,-244925.948535336269"},
    {{142, 0, 0.0, 26, 0, 0.0}, 0, 25.698864382, 140.460090376, "-154559.409496839682,-32457.361701790705"},
    {{142, 0, 0.0, 26, 0, 0.0}, 1, 27.44800449, 143.28368526, "126881.707780762430,161060.624457524886"},
    {{142, 0, 0.0, 26, 0, 0.0}, 1, 24.690976366, 140.257933344, "-176278.511534674646,-143862.264294869354"},
    {{127, 30, 0.0, 26, 0, 0.0}, 0, 27.03375862, 128.09972508, "59502.552885252509,114666.396220456052"},
    {{127, 30, 0.0, 26, 0, 0.0}, 0, 28.282877076, 125.787453189, "-168004.447397237760,254120.712259470194"},
    {{127, 30, 0.0, 26, 0, 0.0}, 1, 23.800850643, 127.847580344, "35413.568246857620,-243510.704771563265"},
    {{127, 30, 0.0, 26, 0, 0.0}, 1, 28.925663047, 127.088777664, "-40089.120580955401,324199.621799588611"},
    {{124, 0, 0.0, 26, 0, 0.0}, 0, 25.269201862, 121.362247278, "-265731.757770424127,-78339.175159902734"},
    {{124, 0, 0.0, 26, 0, 0.0}, 0, 24.713512477, 125.352623514, "136857.023621914152,-141825.122090211138"},
    {{124, 0, 0.0, 26, 0, 0.0}, 1, 24.333870908, 123.110878476, "-90217.524326595696,-184240.560419448331"},
    {{124, 0, 0.0, 26, 0, 0.0}, 1, 25.544085622, 123.278939049, "-72452.768166057547,-50301.478810709967"},
    {{131, 0, 0.0, 26, 0, 0.0}, 0, 27.732094759, 133.475253609, "244088.999545703147,194353.926685927639"},
    {{131, 0, 0.0, 26, 0, 0.0}, 0, 26.782831434, 130.861327975, "-13788.846963576651,86731.896547727316"},
    {{131, 0, 0.0, 26, 0, 0.0}, 1, 26.420486001, 131.741281376, "73934.331930242435,46789.581048597640"},
    {{131, 0, 0.0, 26, 0, 0.0}, 1, 27.493700452, 133.409754473, "238115.169399959064,167780.507213113859"},
    {{136, 0, 0.0, 20, 0, 0.0}, 0, 19.424886348, 135.108032708, "-93669.683751920034,-63416.637622016890"},
    {{136, 0, 0.0, 20, 0, 0.0}, 0, 17.298763942, 135.624029524, "-39967.793497249877,-298925.732588286570"},
    {{136, 0, 0.0, 20, 0, 0.0}, 1, 19.725376403, 134.02880522, "-206621.986129719153,-29195.531122817709"},
    {{136, 0, 0.0, 20, 0, 0.0}, 1, 20.929239288, 138.530578489, "263236.053483159863,104933.192762264647"},
    {{154, 0, 0.0, 26, 0, 0.0}, 0, 27.738941679, 156.696718914, "265920.261257415521,195572.251723625493"},
    {{154, 0, 0.0, 26, 0, 0.0}, 0, 28.530421633, 156.59498994, "254009.450737788808,283111.045790489705"},
    {{154, 0, 0.0, 26, 0, 0.0}, 1, 26.96229486, 153.987343133, "-1256.400658881547,106596.416139445966"},
    {{154, 0, 0.0, 26, 0, 0.0}, 1, 26.78302177, 156.82284573, "280723.704256248602,89854.432130144123"},
};

TEST(ProjectToPlane, PrintedDigitsFollowTheFixedEvaluationOrder) {
#if !defined(__GLIBC__)
    // __GLIBC__ comes from the C library's own headers, which the includes above bring in. Without
    // it the table is skipped, not compared more loosely.
    GTEST_SKIP() << "the last printed decimals depend on the math library; reference from glibc";
#else
    for (const PrintedCase& c : kPrinted) {
        ProjectionParams p;
        p.originLonDeg = c.origin.lonDeg;
        p.originLonMin = c.origin.lonMin;
        p.originLonSec = c.origin.lonSec;
        p.originLatDeg = c.origin.latDeg;
        p.originLatMin = c.origin.latMin;
        p.originLatSec = c.origin.latSec;
        p.m0 = 0.9999;
        p.radius = c.datum == 0 ? kGrs80A : kBesselA;
        p.henpei = c.datum == 0 ? kGrs80F : kBesselF;
        double x = 0.0;
        double y = 0.0;
        // Multiply first, then divide: a precomputed kPi / 180 could change the last bit of the
        // angle and with it the printed digits.
        ProjectToPlane(p, x, y, (c.latitudeDegrees * kPi) / 180.0, (c.longitudeDegrees * kPi) / 180.0);
        std::string text;
        // Twelve decimals go past what a double resolves at this size: near 100000 neighbouring
        // values are about 1.5e-11 apart, so a change of one last bit already shows in the text.
        AppendFixed(text, y, 12);
        text += ',';
        AppendFixed(text, x, 12);
        EXPECT_EQ(text, c.printed) << "at " << HexAndDecimal(c.latitudeDegrees) << ", "
                                   << HexAndDecimal(c.longitudeDegrees) << " datum " << c.datum << ": Y "
                                   << HexAndDecimal(y) << ", X " << HexAndDecimal(x);
    }
#endif
}

// -5 degrees with 30 minutes is -5 + 0.5 = -4.5, not -5.5, so an origin west of Greenwich has to
// be written with its degrees rounded down. The second value is 135 + 0.5 + 0.0043056 =
// 135.5043056. The tolerance covers the rounding on the way to radians and back.
TEST(OriginAngle, MinutesAndSecondsAddWhateverTheSignOfTheDegrees) {
    EXPECT_NEAR(OriginAngle(-5, 30, 0.0) * 180.0 / kPi, -4.5, 1e-12);
    EXPECT_NEAR(OriginAngle(135, 30, 15.5) * 180.0 / kPi, 135.0 + 30.0 / 60 + 15.5 / 3600, 1e-12);
    // a minutes field saturated at the 32-bit limit must not overflow in 60 * minutes
    EXPECT_TRUE(std::isfinite(OriginAngle(0, 2147483647, 0.0)));
}

}  // namespace
}  // namespace quorlin
