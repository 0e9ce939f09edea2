#!/usr/bin/python3
"""Compares two rasters as GDAL reads them: the same size, geotransform, EPSG code and nodata,
and the same cells, nodata where the other has nodata; values and the geotransform within
TOLERANCE (0: bit for bit).
    compare_rasters.py EXPECTED ACTUAL EPSG [TOLERANCE]
Exit status 0 when they agree, 1 with the differences on standard output, 77 without GDAL's
Python bindings."""
import math
import struct
import sys

try:
    from osgeo import gdal, osr
except ImportError:
    print("no python3 with GDAL's bindings (python3-gdal)")
    sys.exit(77)

gdal.UseExceptions()


def cells(band):
    data = band.ReadRaster(0, 0, band.XSize, band.YSize, buf_type=gdal.GDT_Float64)
    return struct.unpack("<%dd" % (band.XSize * band.YSize), data)


def epsg_of(dataset):
    srs = osr.SpatialReference(wkt=dataset.GetProjection())
    srs.AutoIdentifyEPSG()
    code = srs.GetAuthorityCode(None)
    return int(code) if code else 0


def main():
    expected_path, actual_path, epsg = sys.argv[1], sys.argv[2], int(sys.argv[3])
    tolerance = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    expected, actual = gdal.Open(expected_path), gdal.Open(actual_path)
    problems = []
    if (expected.RasterXSize, expected.RasterYSize) != (actual.RasterXSize, actual.RasterYSize):
        problems.append("size %dx%d, not %dx%d" % (actual.RasterXSize, actual.RasterYSize,
                                                   expected.RasterXSize, expected.RasterYSize))
    for name, got in (("expected", expected), ("actual", actual)):
        if epsg_of(got) != epsg:
            problems.append("%s: EPSG:%d, not EPSG:%d" % (name, epsg_of(got), epsg))
    if any(abs(a - e) > tolerance for a, e in zip(actual.GetGeoTransform(), expected.GetGeoTransform())):
        problems.append("geotransform %s, not %s" % (actual.GetGeoTransform(), expected.GetGeoTransform()))
    eband, aband = expected.GetRasterBand(1), actual.GetRasterBand(1)
    nodata = eband.GetNoDataValue()
    if aband.GetNoDataValue() != nodata:
        problems.append("nodata %s, not %s" % (aband.GetNoDataValue(), nodata))
    if aband.DataType != eband.DataType:
        problems.append("cell type %s, not %s" % (gdal.GetDataTypeName(aband.DataType),
                                                  gdal.GetDataTypeName(eband.DataType)))
    if not problems:
        differing = 0
        width = expected.RasterXSize
        for at, (e, a) in enumerate(zip(cells(eband), cells(aband))):
            same = (e == nodata) == (a == nodata) and (e == a or abs(e - a) <= tolerance)
            if not same or math.isnan(e) != math.isnan(a):
                if differing < 5:
                    problems.append("cell (%d, %d): %r, not %r" % (at % width, at // width, a, e))
                differing += 1
        if differing > 5:
            problems.append("... %d cells differ" % differing)
    for problem in problems:
        print("%s: %s" % (actual_path, problem))
    return 1 if problems else 0


sys.exit(main())
