#pragma once

namespace StateLoadBenchmark
{
    // Whether a load took longer than its bound in this run.
    bool anyBoundExceeded();
}
