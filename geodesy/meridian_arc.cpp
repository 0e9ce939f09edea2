#include "geodesy/meridian_arc.h"

#include <cmath>

namespace quorlin {

double MeridianArcLength(const EllipsoidTerms& terms) {
    const double a = terms.semiMajorAxis;
    const double e = terms.eccentricity;
    const double phi = terms.latitude;

    // each even power is the previous one times e^2, not square-and-multiply: e^8 is
    // e^6 * e^2, never e^4 * e^4, which rounds differently
    const double e2 = e * e;
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e6 * e2;
    const double e10 = e8 * e2;
    const double e12 = e10 * e2;
    const double e14 = e12 * e2;
    const double e16 = e14 * e2;

    const double K = (1.0 - e2) * a;

    // every term is (numerator * power) / denominator, product first; each sum runs from left
    // to right. The denominators that are not powers of two are 7 * 2^n, so the division is a
    // true one and not a multiplication by a rounded reciprocal.
    const double A0 = 1.0 + (3.0 * e2) / 4.0 + (45.0 * e4) / 64.0 + (175.0 * e6) / 256.0 + (11025.0 * e8) / 16384.0 +
                      (43659.0 * e10) / 65536.0 + (693693.0 * e12) / 1048576.0 + (19324305.0 * e14) / 29360128.0 +
                      (4927697775.0 * e16) / 7516192768.0;
    const double A2 = (3.0 * e2) / 4.0 + (15.0 * e4) / 16.0 + (525.0 * e6) / 512.0 + (2205.0 * e8) / 2048.0 +
                      (72765.0 * e10) / 65536.0 + (297297.0 * e12) / 262144.0 + (135270135.0 * e14) / 117440512.0 +
                      (547521975.0 * e16) / 469762048.0;
    const double A4 = (15.0 * e4) / 64.0 + (105.0 * e6) / 256.0 + (2205.0 * e8) / 4096.0 + (10395.0 * e10) / 16384.0 +
                      (1486485.0 * e12) / 2097152.0 + (45090045.0 * e14) / 58720256.0 +
                      (766530765.0 * e16) / 939524096.0;
    const double A6 = (35.0 * e6) / 512.0 + (315.0 * e8) / 2048.0 + (31185.0 * e10) / 131072.0 +
                      (165165.0 * e12) / 524288.0 + (45090045.0 * e14) / 117440512.0 +
                      (209053845.0 * e16) / 469762048.0;
    const double A8 = (315.0 * e8) / 16384.0 + (3465.0 * e10) / 65536.0 + (99099.0 * e12) / 1048576.0 +
                      (4099095.0 * e14) / 29360128.0 + (348423075.0 * e16) / 1879048192.0;
    const double A10 = (693.0 * e10) / 131072.0 + (9009.0 * e12) / 524288.0 + (4099095.0 * e14) / 117440512.0 +
                       (26801775.0 * e16) / 469762048.0;
    const double A12 = (3003.0 * e12) / 2097152.0 + (315315.0 * e14) / 58720256.0 + (11486475.0 * e16) / 939524096.0;
    const double A14 = (45045.0 * e14) / 117440512.0 + (765765.0 * e16) / 469762048.0;
    const double A16 = (765765.0 * e16) / 7516192768.0;

    // the signs and halvings of the harmonics; the divisions by -6, -10, 12 and -14 are true
    // divisions, a product with 1/6 would round differently
    const double B2 = A2 * -0.5;
    const double B4 = A4 * 0.25;
    const double B6 = A6 / -6.0;
    const double B8 = A8 * 0.125;
    const double B10 = A10 / -10.0;
    const double B12 = A12 / 12.0;
    const double B14 = A14 / -14.0;
    const double B16 = A16 * 0.0625;

    // 2 phi is phi + phi, the other multiples phi * k; negating phi negates every multiple,
    // every sine and every term exactly, so the arc is odd bit for bit
    const double T0 = (A0 * K) * phi;
    const double T2 = std::sin(phi + phi) * (B2 * K);
    const double T4 = std::sin(phi * 4.0) * (B4 * K);
    const double T6 = std::sin(phi * 6.0) * (B6 * K);
    const double T8 = std::sin(phi * 8.0) * (B8 * K);
    const double T10 = std::sin(phi * 10.0) * (B10 * K);
    const double T12 = std::sin(phi * 12.0) * (B12 * K);
    const double T14 = std::sin(phi * 14.0) * (B14 * K);
    const double T16 = std::sin(phi * 16.0) * (B16 * K);

    // the first harmonic is added to the linear term first, then the rest in order
    return (((((((T2 + T0) + T4) + T6) + T8) + T10) + T12) + T14) + T16;
}

}  // namespace quorlin
