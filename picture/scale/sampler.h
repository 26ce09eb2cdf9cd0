#pragma once
// The one nearest-neighbour sampler: any picture into any width x height,
// pulling the picture's rows in storage order.

#include <cstdint>
#include <functional>
#include <vector>

#include "picture/picture.h"

namespace kvl {

// For each of `destCount` positions, the source position it takes under the
// nearest-neighbour rule: monotonic, dropped or repeated lines spread evenly.
std::vector<int> NearestNeighbourMap(int sourceCount, int destCount);

// Receives target row `y` (0 at the top) as `width` R,G,B triples. The
// pointer is valid only during the call.
using SampledRowSink = std::function<void(int y, const std::uint8_t* rgb)>;

// Samples `picture` (neither side 0) into `width` x `height` pixels and hands
// every target row to `sink` once, in the order the picture's rows come out
// of its decoder: bottom row first for a bottom-up decoder. Each picture row
// the map needs is read once, the rows between are skipped, and the rows
// after the last one needed are neither read nor skipped. Raises what the
// decoder raises.
void SampleNearest(const Picture& picture, int width, int height, const SampledRowSink& sink);

// The same over a decoding pass already started, whose rows are
// `sourceWidth` x `sourceHeight` (neither 0): a picture decoded at a reduced
// scale, for instance.
void SampleNearest(RowDecoder& decoder, int sourceWidth, int sourceHeight, int width, int height,
                   const SampledRowSink& sink);

}  // namespace kvl
