#pragma once
// Table-driven tests: each row is checked in its own call, so an ASSERT that fails ends its row
// only and the other rows still run.
template <class Rows, class Check> void for_each_row(const Rows& rows, Check check) {
    for (const auto& row : rows)
        check(row);
}
