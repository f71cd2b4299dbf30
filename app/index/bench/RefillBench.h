#pragma once

// A keystroke as the window answers it: the filter, the list model's one reset and the layout of the
// list shown over the model, timed over every iteration. Only for the benchmarks built with the GUI.

#include "app/ClassListModel.h"
#include "app/UniformListView.h"
#include "app/index/reader/MemberTable.h"
#include "app/index/search/ClassFilter.h"
#include "app/index/search/MemberFilter.h"

#include <QApplication>
#include <QListView>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace refillbench {

// The thread's CPU time in milliseconds: the phases of a refill apart, steady on a shared machine.
inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A list the size of the window's, of the window's kind, shown over the model.
inline void ShowList(QListView& view, ClassListModel& model) {
    view.resize(300, 600);
    view.setModel(&model);
    view.show();
}

// Typing query over the class entries, the list first filled with all of them; painted repaints the
// visible rows at once each time, with the default item delegate.
inline void TimeClassRefills(benchmark::State& state,
                             const std::shared_ptr<const std::vector<std::string>>& entries,
                             const std::string& query, bool painted = false) {
    ClassFilter filter;
    filter.Reset(*entries);
    ClassListModel model;
    UniformListView view;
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
inline void TimeMemberRefills(benchmark::State& state,
                              const std::shared_ptr<const javadoc::MemberTable>& members,
                              const std::string& query) {
    MemberFilter filter;
    filter.Reset(*members, true, {});
    ClassListModel model;
    UniformListView view;
    ShowList(view, model);
    std::vector<std::uint32_t> rows;
    filter.Filter("#", rows);
    model.RefillMembers(members, std::move(rows));
    QApplication::processEvents();
    double filtered = 0, reset = 0, laidOut = 0;
    for (auto _ : state) {
        const double start = ThreadCpuMs();
        rows = {};
        filter.Filter(query, rows);
        const double afterFilter = ThreadCpuMs();
        model.RefillMembers(members, std::move(rows));
        const double afterReset = ThreadCpuMs();
        view.doItemsLayout();
        const double afterLayout = ThreadCpuMs();
        filtered += afterFilter - start;
        reset += afterReset - afterFilter;
        laidOut += afterLayout - afterReset;
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
    // CPU milliseconds of each phase, per keystroke.
    const double n = static_cast<double>(state.iterations());
    state.counters["filter_ms"] = filtered / n;
    state.counters["reset_ms"] = reset / n;
    state.counters["layout_ms"] = laidOut / n;
}

} // namespace refillbench
