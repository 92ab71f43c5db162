#pragma once
// A name part shared by a test process and the death-test children it starts, whatever the
// death-test style: a child that runs the test again from the start inherits it through the
// environment and finds the same files, while two suites that run at once stay apart.
#include <cstdlib>
#include <random>
#include <string>

inline std::string test_run_id() {
    constexpr const char* variable = "KOVRA_TEST_RUN_ID";
    if (const char* id = std::getenv(variable)) return id;
    std::string id = std::to_string(std::random_device()());
#ifdef _WIN32
    _putenv((std::string(variable) + "=" + id).c_str());
#else
    setenv(variable, id.c_str(), 1);
#endif
    return id;
}
