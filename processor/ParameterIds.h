#pragma once

// The eleven parameter IDs, in the order the parameters are created and the
// host lists them. They are plain ASCII; only display names carry Swedish
// letters.
namespace ParameterIds
{
    constexpr const char* lengd     = "lengd";
    constexpr const char* diameter  = "diameter";
    constexpr const char* kondens   = "kondens";
    constexpr const char* vakuum    = "vakuum";
    constexpr const char* insug     = "insug";
    constexpr const char* synk      = "synk";
    constexpr const char* sirap     = "sirap";
    constexpr const char* rost      = "rost";
    constexpr const char* skarv     = "skarv";
    constexpr const char* blandning = "blandning";
    constexpr const char* niva      = "niva";

    constexpr int count = 11;
    constexpr const char* all[count] = { lengd, diameter, kondens, vakuum, insug, synk,
                                         sirap, rost, skarv, blandning, niva };

    // Version hint every ID is registered with.
    constexpr int versionHint = 1;
}
