#pragma once
// A list of owned strings: every tool's argument list, every list of sources, objects, libraries
// and temporary files, and the two deferred message lists.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class VList {
  public:
    // Takes the string; remembers whether any string ever added held a wildcard.
    void add(std::string s);
    void add_copy(std::string_view s);
    void add_all(const VList& other);

    // Callers stay below count().
    const std::string& at(int index) const { return items_[static_cast<std::size_t>(index)]; }
    std::string& at(int index) { return items_[static_cast<std::size_t>(index)]; }

    // Empties the list; has_wildcard() keeps its value.
    void clear() { items_.clear(); }

    // Writes every string as one line and flushes; 0, or EOF when the stream failed.
    int write_to(std::ostream& out) const;

    // Calls f on every string in order; the count is read again before each call, so f may add.
    template <class F> void for_each(F&& f) {
        for (std::size_t i = 0; i < items_.size(); ++i)
            f(items_[i]);
    }
    template <class F> void for_each(F&& f) const {
        for (std::size_t i = 0; i < items_.size(); ++i)
            f(items_[i]);
    }

    int count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    bool has_wildcard() const { return has_wildcard_; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<std::string> items_;
    bool has_wildcard_ = false;
};
