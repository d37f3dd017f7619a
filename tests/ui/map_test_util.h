#pragma once

#include "test_certificate.h"
#include "test_util.h"
#include "tile_stand_in.h"

#include "store/preferences.h"
#include "ui/map/map_tile_layer.h"
#include "ui/map/tile_fetcher.h"

#include <memory>

namespace MapTestUtil {
/**
 * Points the four tile hosts at the stand-in, rebuilds the built-in layers from them and installs a
 * fetcher that trusts the stand-in's certificate (the caller keeps it until it uninstalls it).
 */
inline std::unique_ptr<TileFetcher> serveTilesFrom(const TileStandIn &tiles, const TestCertificate &certificate)
{
    for (StringPreference *host : {&Preferences::mapTileHostEsriSatellite(), &Preferences::mapTileHostOpenStreetMap(),
                                   &Preferences::mapTileHostOpenTopoMap(), &Preferences::mapTileHostNzTopo50()})
        await(host->set(tiles.host()));
    MapConstants::reload();
    auto fetcher = std::make_unique<TileFetcher>(TileFetcher::Options{.extraCaCertificates = {certificate.certificate}});
    TileFetcher::setInstance(fetcher.get());
    return fetcher;
}
} // namespace MapTestUtil
