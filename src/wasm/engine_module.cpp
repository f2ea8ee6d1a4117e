// The entry points of the engine's WebAssembly module: one call by name, its input and answer as UTF-8 JSON. The
// caller copies the input into the module's memory (malloc), calls, reads the answer (sw_answer_size bytes from the
// returned pointer) before the next call, and frees the input.
#include "core/backend/engine_api.h"

#include <cstddef>
#include <string>

namespace {

std::string lastAnswer;

} // namespace

extern "C" {

const char* sw_call(const char* function, const char* input, std::size_t inputSize)
{
    lastAnswer = sw::backend::callEngine(function, std::string_view(input, inputSize));
    return lastAnswer.data();
}

std::size_t sw_answer_size()
{
    return lastAnswer.size();
}

} // extern "C"
