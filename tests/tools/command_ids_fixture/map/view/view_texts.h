// String ids the resource headers name, given again as numbers.
constexpr UINT kStrNoVisibleLayers = 8400;
constexpr unsigned kIdsErrorExecuting = 8004;  // no header names it
// Not string ids: left alone.
constexpr UINT kTimerGpsWatchdog = 1;
constexpr UINT kUntitledWidth = 61443;
