// SPDX-License-Identifier: MIT
// Replays kept fuzz inputs through a fuzz target's entry point: each input is one
// test, which fails (the program aborts) when the target finds a broken property or
// the sanitizers find a fault.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/file_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct Input {
  std::string label;  // the test name: target, kept or seed, file name
  std::string path;
};

void PrintTo(const Input& input, std::ostream* out) { *out << input.path; }

void AddInputs(const std::filesystem::path& dir, const std::string& kind,
               std::vector<Input>& inputs) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) return;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name[0] == '.') continue;
    std::string label = TARNO_FUZZ_TARGET;
    label.append("_").append(kind).append("_").append(name);
    for (char& c : label)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    inputs.push_back({label, entry.path().string()});
  }
}

std::vector<Input> KeptInputs() {
  std::vector<Input> inputs;
  AddInputs(TARNO_FUZZ_KEPT, "kept", inputs);
  AddInputs(TARNO_FUZZ_SEEDS, "seed", inputs);
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.label < b.label; });
  return inputs;
}

class FuzzRegression : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzRegression, RunsCleanly) {
  ASSERT_TRUE(std::filesystem::is_regular_file(GetParam().path)) << GetParam().path;
  const std::string bytes = tarno::ReadFileBytes(GetParam().path);
  EXPECT_EQ(
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0)
      << TARNO_FUZZ_TARGET << " on " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, ::testing::ValuesIn(KeptInputs()),
                         [](const ::testing::TestParamInfo<Input>& param_info) {
                           return std::string(param_info.param.label);
                         });

}  // namespace
