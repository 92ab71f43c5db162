// The compile order: dependencies, module cycles, missing and duplicated modules.
#include "front_end/build_plan.hpp"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

// Builds small plans from hand-made scans and checks what plan_build decides. Each source i is
// named s<i>.f90 with object s<i>.obj, and its scan lists the modules it defines and uses; uses
// given through defines carry no stated nature. A callback tells whether a module that no source
// defines is found on the path. The result is read through depends_on (per source, the
// dependencies naming the source waited for and the module), blocked (a reason per source, empty
// when it can run), external (modules looked for on the path), warnings, and critical_path_lengths
// over per-source costs.
SourceScan defines(std::vector<std::string> modules, std::vector<std::string> uses = {}) {
    SourceScan scan;
    scan.modules = std::move(modules);
    for (std::string& name : uses)
        scan.uses.push_back({name, ModuleNature::unspecified});
    return scan;
}

// Names follow the source's index, so a message such as "s0.f90 uses b from s1.f90" can be written
// from indexes alone; every source has its own object unless a test overwrites one afterwards.
PlanInput input_of(std::vector<SourceScan> scans) {
    PlanInput input;
    for (std::size_t i = 0; i < scans.size(); ++i) {
        input.sources.push_back("s" + std::to_string(i) + ".f90");
        input.objects.push_back("s" + std::to_string(i) + ".obj");
    }
    input.scans = std::move(scans);
    return input;
}

std::vector<std::size_t> sources_of(const std::vector<Dependency>& deps) {
    std::vector<std::size_t> out;
    for (const Dependency& d : deps)
        out.push_back(d.source);
    return out;
}

// Finds nothing on the path, so every module that no source defines counts as external and not
// found.
bool nothing_on_path(std::size_t, const std::string&) {
    return false;
}

TEST(BuildPlan, ModulesComeBeforeTheirUsersWhateverTheOrder) {
    // s0 uses b (in s1), s1 uses a (in s2), s2 stands alone; s0 also uses its own module.
    BuildPlan plan = plan_build(input_of({defines({"main_helpers"}, {"b", "main_helpers"}),
                                          defines({"b"}, {"a"}), defines({"a"})}),
                                nothing_on_path);
    // s0 also uses its own module main_helpers, yet only source 1 (defining b) is waited for; the
    // chain s0 <- s1 <- s2 holds although the list gives the sources in the opposite order.
    EXPECT_EQ(sources_of(plan.depends_on[0]), std::vector<std::size_t>{1});
    EXPECT_EQ(sources_of(plan.depends_on[1]), std::vector<std::size_t>{2});
    EXPECT_TRUE(plan.depends_on[2].empty());
    EXPECT_EQ(plan.depends_on[0][0].module, "b");
    for (const std::string& reason : plan.blocked)
        EXPECT_EQ(reason, "");
}

TEST(BuildPlan, ModulesDefinedNowhereAreLookedForOnThePath) {
    SourceScan scan = defines({}, {"iso_fortran_env", "prebuilt", "absent"});
    scan.uses.push_back({"ieee_arithmetic", ModuleNature::intrinsic});
    BuildPlan plan = plan_build(input_of({scan}),
                                [](std::size_t, const std::string& m) { return m == "prebuilt"; });
    // Two of the four uses are left: iso_fortran_env, with no nature stated, and ieee_arithmetic,
    // declared intrinsic, are not looked for, and the other two keep the order they were used in.
    ASSERT_EQ(plan.external[0].size(), 2u);
    EXPECT_EQ(plan.external[0][0].module, "prebuilt");
    EXPECT_TRUE(plan.external[0][0].found_on_path);
    EXPECT_EQ(plan.external[0][1].module, "absent");
    EXPECT_FALSE(plan.external[0][1].found_on_path);
}

TEST(BuildPlan, ACycleBlocksEverySourceInItAndNamesThem) {
    BuildPlan plan =
        plan_build(input_of({defines({"a"}, {"b"}), defines({"b"}, {"c"}), defines({"c"}, {"a"}),
                             defines({"d"}, {"a"}), defines({"e"})}),
                   nothing_on_path);
    // Each member of the cycle a -> b -> c -> a carries a reason that names the cycle's steps,
    // including a step between two other members.
    for (std::size_t i : {0u, 1u, 2u}) {
        EXPECT_NE(plan.blocked[i].find("module dependency cycle"), std::string::npos);
        EXPECT_NE(plan.blocked[i].find("s0.f90 uses b from s1.f90"), std::string::npos);
    }
    EXPECT_EQ(plan.blocked[3], ""); // it waits for the cycle, it is not part of it
    EXPECT_EQ(plan.blocked[4], "");
}

TEST(BuildPlan, TwoWritersOfOneModuleOrObjectNeverRunTogether) {
    // Sources 0 and 1 both define dup, and source 3 is given source 2's object: in each pair the
    // later source waits for the earlier one, and each clash gives one warning, the module's
    // first.
    PlanInput input = input_of({defines({"dup"}), defines({"dup"}), defines({}), defines({})});
    input.objects[3] = input.objects[2];
    BuildPlan plan = plan_build(input, nothing_on_path);
    EXPECT_EQ(sources_of(plan.depends_on[1]), std::vector<std::size_t>{0});
    EXPECT_EQ(sources_of(plan.depends_on[3]), std::vector<std::size_t>{2});
    ASSERT_EQ(plan.warnings.size(), 2u);
    EXPECT_NE(plan.warnings[0].find("dup"), std::string::npos);
    EXPECT_NE(plan.warnings[1].find(input.objects[2] + " is written by both " + input.sources[2] +
                                    " and " + input.sources[3]),
              std::string::npos)
        << plan.warnings[1];
}

TEST(BuildPlan, SubmodulesWaitForTheirParentAndAncestor) {
    SourceScan parent = defines({"shapes"});
    SourceScan circle;
    circle.submodules = {"shapes:circle"};
    circle.uses = {{"shapes", ModuleNature::non_intrinsic}};
    SourceScan arc;
    arc.submodules = {"shapes:arc"};
    arc.uses = {{"shapes", ModuleNature::non_intrinsic}};
    arc.needed_submodules = {"shapes:circle"};
    // arc (source 0) waits first for source 2, which holds its parent, then for source 1, whose
    // submodule shapes:circle it needs; circle waits for the parent alone.
    BuildPlan plan = plan_build(input_of({arc, circle, parent}), nothing_on_path);
    EXPECT_EQ(sources_of(plan.depends_on[0]), (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(sources_of(plan.depends_on[1]), std::vector<std::size_t>{2});
}

TEST(BuildPlan, CriticalPathAddsTheLongestChainOfWaitingSources) {
    // s0 <- s1 <- s2 (a chain), s3 alone; each costs 1.
    BuildPlan plan = plan_build(
        input_of({defines({"a"}), defines({"b"}, {"a"}), defines({}, {"b"}), defines({})}),
        nothing_on_path);
    // Each length is the source's own cost plus the longest chain of sources that wait for it: s0
    // gets 1 + 1 (s1) + 1 (s2) = 3, s1 gets 2, and s2 and s3, which nothing waits for, get 1.
    EXPECT_EQ(critical_path_lengths(plan, {1, 1, 1, 1}), (std::vector<double>{3, 2, 1, 1}));
}

} // namespace
} // namespace toolkit
