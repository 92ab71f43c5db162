/*
 * Turns each source's scan into a compile order for one run. plan_build maps every module and
 * submodule name to the sources defining it, links each source to the definers of what it uses,
 * chains sources that write one object file, and marks every source in a dependency cycle as
 * blocked. critical_path_lengths then ranks sources of a finished plan for scheduling. The same
 * index names a source in sources, objects, scans and each per-source vector of the plan.
 */
#include "front_end/build_plan.hpp"

#include <algorithm>
#include <functional>
#include <map>

namespace toolkit {

namespace {

constexpr const char* INTRINSIC_MODULES[] = {
    "iso_c_binding", "iso_fortran_env", "ieee_arithmetic", "ieee_exceptions", "ieee_features",
    "omp_lib",       "omp_lib_kinds",   "openacc",         "openacc_kinds",
};

// One edge per source pair: the first module recorded stays, so a source using m1 and then m2 from
// source 3 gets only {3, m1}, and a cycle message names only m1.
void add_dependency(std::vector<Dependency>& list, std::size_t source, const std::string& module) {
    for (const Dependency& d : list)
        if (d.source == source) return;
    list.push_back({source, module});
}

// Strongly connected components (Tarjan, iterative-free recursion depth is bounded by the number
// of sources, which is fine for the sizes a run has; an explicit stack keeps deep chains safe).
std::vector<std::vector<std::size_t>> cycles_of(const std::vector<std::vector<Dependency>>& edges) {
    // Tarjan's algorithm on an explicit frame stack: index is the visit order, low the smallest
    // index reachable through the node's subtree and edges back to nodes still on the stack.
    std::size_t n = edges.size();
    std::vector<int> index(n, -1), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::vector<std::size_t>> components;
    int counter = 0;
    struct Frame {
        std::size_t node;
        std::size_t next_edge;
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (index[root] != -1) continue;
        std::vector<Frame> frames{{root, 0}};
        index[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = true;
        while (!frames.empty()) {
            // The reference is used only before the push_back below, which may reallocate frames.
            Frame& frame = frames.back();
            std::size_t v = frame.node;
            if (frame.next_edge < edges[v].size()) {
                std::size_t w = edges[v][frame.next_edge++].source;
                if (index[w] == -1) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = true;
                    frames.push_back({w, 0});
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            // All edges done: a node whose low still equals its index roots a component, namely
            // everything above it on the stack.
            if (low[v] == index[v]) {
                std::vector<std::size_t> component;
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    on_stack[w] = false;
                    component.push_back(w);
                } while (w != v);
                // Single nodes are dropped: plan_build never adds an edge from a source to itself,
                // so only components of two or more are cycles; sorting makes the message
                // independent of visit order.
                if (component.size() > 1) {
                    std::sort(component.begin(), component.end());
                    components.push_back(std::move(component));
                }
            }
            frames.pop_back();
            if (!frames.empty()) {
                std::size_t parent = frames.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return components;
}

std::string cycle_message(const std::vector<std::size_t>& component, const PlanInput& input,
                          const std::vector<std::vector<Dependency>>& edges) {
    std::string text = "module dependency cycle:";
    bool first = true;
    for (std::size_t v : component) {
        for (const Dependency& d : edges[v]) {
            // Only edges staying inside the cycle are named, such as "a.f90 uses m from b.f90;
            // b.f90 uses n from a.f90".
            if (std::find(component.begin(), component.end(), d.source) == component.end())
                continue;
            text += first ? " " : "; ";
            text += input.sources[v] + " uses " + d.module + " from " + input.sources[d.source];
            first = false;
        }
    }
    return text;
}

} // namespace

bool is_intrinsic_module(const std::string& name) {
    return std::find(std::begin(INTRINSIC_MODULES), std::end(INTRINSIC_MODULES), name) !=
           std::end(INTRINSIC_MODULES);
}

BuildPlan plan_build(const PlanInput& input, const ModuleFileLookup& module_file_exists) {
    std::size_t n = input.scans.size();
    BuildPlan plan;
    plan.depends_on.resize(n);
    plan.blocked.resize(n);
    plan.external.resize(n);

    // Who defines each module and submodule; a second definer waits for the first, so the two
    // never write the same module file at once.
    std::map<std::string, std::vector<std::size_t>> definers;
    for (std::size_t i = 0; i < n; ++i) {
        auto define = [&](const std::string& name, const char* what) {
            std::vector<std::size_t>& list = definers[name];
            // A repeated name depends only on the latest earlier definer, so three definers 0, 1
            // and 2 of m form the chain 2 → 1 → 0.
            if (!list.empty()) {
                plan.warnings.push_back(std::string(what) + " " + name + " is defined in both " +
                                        input.sources[list.back()] + " and " + input.sources[i]);
                add_dependency(plan.depends_on[i], list.back(), name);
            }
            list.push_back(i);
        };
        for (const std::string& m : input.scans[i].modules)
            define(m, "module");
        for (const std::string& s : input.scans[i].submodules)
            define(s, "submodule");
    }

    for (std::size_t i = 0; i < n; ++i) {
        for (const ModuleUse& use : input.scans[i].uses) {
            // A use marked intrinsic is skipped even when a source of the run defines that name.
            if (use.nature == ModuleNature::intrinsic) continue;
            auto found = definers.find(use.name);
            if (found == definers.end()) {
                // With no nature given, a name gfortran provides, such as iso_c_binding, is left
                // out of the externals only when no source defines it.
                if (use.nature == ModuleNature::unspecified && is_intrinsic_module(use.name))
                    continue;
                plan.external[i].push_back({use.name, module_file_exists(i, use.name)});
                continue;
            }
            // A use waits for every definer of the name, not just the latest.
            for (std::size_t definer : found->second)
                if (definer != i) add_dependency(plan.depends_on[i], definer, use.name);
        }
        for (const std::string& sub : input.scans[i].needed_submodules) {
            auto found = definers.find(sub);
            // A needed submodule that no source defines is ignored, unlike an unresolved use.
            if (found == definers.end()) continue;
            for (std::size_t definer : found->second)
                if (definer != i) add_dependency(plan.depends_on[i], definer, sub);
        }
    }

    std::map<std::string, std::size_t> object_writer;
    for (std::size_t i = 0; i < n && i < input.objects.size(); ++i) {
        auto [it, fresh] = object_writer.emplace(input.objects[i], i);
        if (!fresh) {
            plan.warnings.push_back("object file " + input.objects[i] + " is written by both " +
                                    input.sources[it->second] + " and " + input.sources[i] +
                                    "; the object of " + input.sources[i] + " is kept");
            // The later writer waits for the earlier under an empty module name, then becomes the
            // recorded writer so a third chains behind it; compiling last, its object is the one
            // left.
            add_dependency(plan.depends_on[i], it->second, "");
            it->second = i;
        }
    }

    // Every member of a cycle gets the same message; a source outside the cycle that depends on
    // one keeps "".
    for (const std::vector<std::size_t>& component : cycles_of(plan.depends_on)) {
        std::string message = cycle_message(component, input, plan.depends_on);
        for (std::size_t v : component)
            plan.blocked[v] = message;
    }
    return plan;
}

std::vector<double> critical_path_lengths(const BuildPlan& plan, const std::vector<double>& cost) {
    std::size_t n = plan.depends_on.size();
    // waiting inverts depends_on, and pending[s] counts the sources that wait for s, so s becomes
    // ready only once all its waiters have lengths.
    std::vector<std::vector<std::size_t>> waiting(n);
    std::vector<std::size_t> pending(n, 0);
    for (std::size_t v = 0; v < n; ++v)
        for (const Dependency& d : plan.depends_on[v]) {
            waiting[d.source].push_back(v);
            ++pending[d.source];
        }
    // Sinks first: a source's length is known once every source waiting for it is known.
    std::vector<double> length(n, 0.0);
    std::vector<std::size_t> ready;
    for (std::size_t v = 0; v < n; ++v)
        if (pending[v] == 0) ready.push_back(v);
    std::vector<bool> done(n, false);
    while (!ready.empty()) {
        std::size_t v = ready.back();
        ready.pop_back();
        double longest = 0.0;
        for (std::size_t w : waiting[v])
            longest = std::max(longest, length[w]);
        // Example: a depends on b, costing 2 and 3; a is ready first with length 2, then b gets 3
        // + 2 = 5. An index past the end of cost counts 1.
        length[v] = (v < cost.size() ? cost[v] : 1.0) + longest;
        done[v] = true;
        for (const Dependency& d : plan.depends_on[v])
            if (--pending[d.source] == 0) ready.push_back(d.source);
    }
    // Cycle members never reach a zero count, nor do the sources they wait on, so these keep only
    // their own cost.
    for (std::size_t v = 0; v < n; ++v)
        if (!done[v]) length[v] = v < cost.size() ? cost[v] : 1.0; // part of a cycle
    return length;
}

} // namespace toolkit
