#pragma once
// How `kvl convert` and `kvl watch` tell what a conversion came to.

#include <cstddef>
#include <string>

#include "convert/convert_one.h"

namespace kvl::cli {

// Prints the failure: "kvl: PICTURE: MESSAGE", or "kvl: PICTURE: SLIDE:
// MESSAGE" when the slide could not be written.
void ReportConvertFailure(const std::string& picture, const ConvertFailure& failure);

// Prints the result's warnings ("kvl: PICTURE: WARNING", not when `quiet`)
// and then its failure; true when the slide was written.
bool ReportConvertResult(const std::string& picture, const ConvertResult& result, bool quiet);
// The same, and with `verbose` the faces the attention crop kept ("kvl:
// PICTURE: 2 faces kept"). Where the crop could not look for faces, the
// first result that says so prints "kvl: attention works without faces:
// REASON", once in the process.
bool ReportConvertResult(const std::string& picture, const ConvertResult& result, bool quiet,
                         bool verbose);
// Whether the result has a line about faces to print, under `verbose`.
bool SaysFaces(const ConvertResult& result, bool verbose);

// Prints "kvl: PICTURE: its slide SLIDE is already written by this run from
// FIRST", as it is, with no full stop after the name that ends it.
void ReportTakenSlide(const std::string& picture, const std::string& slide,
                      const std::string& first);

// CountWorkers's count for -j `asked`; an -j lowered by the limit of open
// files is said on standard error unless `quiet`.
unsigned SaidWorkerCount(unsigned asked, std::size_t most, unsigned besides, bool quiet);

}  // namespace kvl::cli
