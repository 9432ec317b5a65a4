#include "replay/trace_file.h"

#include "replay/trace_reader.h"

namespace kelvo {

bool LoadTrace(const std::string& path, std::vector<TraceTick>& ticks, std::string& message) {
    // Line by line: only the ticks are kept, and junk is refused at its
    // first line instead of being read whole.
    TraceReader reader;
    if (!reader.Open(path, message)) return false;
    ticks.clear();
    for (TraceTick tick;;) {
        switch (reader.Next(tick, message)) {
            case TraceReader::Result::Tick: ticks.push_back(tick); break;
            case TraceReader::Result::End: return true;
            case TraceReader::Result::Bad: return false;
        }
    }
}

}  // namespace kelvo
