#pragma once

// A keystroke as the window answers it: the filter, the list model's one reset and the layout of the
// list shown over the model, timed over every iteration. Only for the benchmarks built with the GUI.

#include "app/ClassListModel.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"
#include "app/index/reader/MemberTable.h"

#include <QApplication>
#include <QListView>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace refillbench {

// A list the size of the window's, shown over the model.
inline void ShowList(QListView& view, ClassListModel& model) {
    view.setUniformItemSizes(true);
    view.resize(300, 600);
    view.setModel(&model);
    view.show();
}

// Typing query over the class entries, the list first filled with all of them; painted repaints the
// visible rows at once each time, with the default item delegate.
inline void TimeClassRefills(benchmark::State& state, const std::shared_ptr<const std::vector<std::string>>& entries,
                             const std::string& query, bool painted = false) {
    ClassFilter filter;
    filter.Reset(*entries);
    ClassListModel model;
    QListView view;
    ShowList(view, model);
    std::vector<std::uint32_t> rows;
    filter.Filter("", rows);
    model.Refill(entries, std::move(rows));
    QApplication::processEvents();
    for (auto _ : state) {
        rows = {};
        filter.FilterWithHumps(query, rows);
        model.Refill(entries, std::move(rows));
        view.doItemsLayout();
        if (painted)
            view.viewport()->repaint();
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}

// Typing query over all the members, the list first filled by "#".
inline void TimeMemberRefills(benchmark::State& state, const std::shared_ptr<const javadoc::MemberTable>& members,
                              const std::string& query) {
    MemberFilter filter;
    filter.Reset(*members, true, {});
    ClassListModel model;
    QListView view;
    ShowList(view, model);
    std::vector<std::uint32_t> rows;
    filter.Filter("#", rows);
    model.RefillMembers(members, std::move(rows));
    QApplication::processEvents();
    for (auto _ : state) {
        rows = {};
        filter.Filter(query, rows);
        model.RefillMembers(members, std::move(rows));
        view.doItemsLayout();
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}

} // namespace refillbench
