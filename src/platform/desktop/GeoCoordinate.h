#pragma once

// A point on the earth, in degrees (WGS 84).
struct GeoCoordinate
{
    double latitude = 0;
    double longitude = 0;
};
