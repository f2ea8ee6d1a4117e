#pragma once

#include "supabase/coroutine_run.h"

namespace sw::test {

/// Runs a task to its end on a local event loop: its result, or its exception thrown here.
template <typename T>
T run(QCoro::Task<T> task)
{
    return runToEnd(std::move(task));
}

} // namespace sw::test
