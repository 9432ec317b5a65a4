/*
 * Turns a finished TuneReport into text: a table that ends in a one-sentence verdict, or one line
 * of JSON. Both only read the report, and both index its pairs by currentIndex unchecked, so they
 * need a report that RunTune filled and returned true for. The verdict compares pairs through
 * TuneScore, the same figure RunTune chose the best pair by. A figure that was never measured
 * stays visible as such: "-" in the table, null in the JSON.
 */
#include "tune/tune_format.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

namespace kelvo {

namespace {

std::string Fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text = buf;
    // A small negative such as -0.04 prints as "-0.0" at one decimal; the sign would mean nothing
    // there.
    if (text == "-0.0") text = "0.0";
    return text;
}

std::string PairName(const TunePair& pair) {
    return "step " + std::to_string(pair.step) + ", count " + std::to_string(pair.count);
}

// One warning over the discharges: the mean of when it fired, and how many
// discharges it missed.
std::string WarningCell(const WarningResult& w) {
    // Leads of 2.0, none and -1.0 give sum 1.0 over 2 fired, so the cell reads "0.5 early, missed
    // 1x". Early and late leads cancel: 3.0 and -3.0 read "on time".
    double sum = 0;
    std::size_t fired = 0;
    for (const std::optional<double>& lead : w.leadMinutes)
        if (lead) {
            sum += *lead;
            ++fired;
        }
    const std::size_t missed = w.leadMinutes.size() - fired;
    // No discharge began early enough to give this warning a chance, which is not the same as a
    // miss.
    if (w.leadMinutes.empty()) return "-";
    // Returns before the mean, which would divide by zero.
    if (fired == 0) return missed > 1 ? "missed " + std::to_string(missed) + "x" : "missed";
    const double mean = sum / static_cast<double>(fired);
    std::string cell;
    // Below 0.05 the figure would print as 0.0, so neither "early" nor "late" would fit.
    if (std::fabs(mean) < 0.05)
        cell = "on time";
    else
        cell = Fixed(std::fabs(mean), 1) + (mean > 0 ? " early" : " late");
    if (missed > 0) cell += ", missed " + std::to_string(missed) + "x";
    return cell;
}

std::string Minutes(const std::optional<double>& value) { return value ? Fixed(*value, 1) : "-"; }

// Rounds to a whole percent, so 1995 of 2000 reads "100%" though five ticks are lacking.
std::string Share(std::size_t part, std::size_t whole) {
    if (whole == 0) return "-";
    return std::to_string(
               static_cast<int>(std::lround(100.0 * static_cast<double>(part) / static_cast<double>(whole)))) +
           "%";
}

// JSON numbers rounded to what the measurement can tell.
double Rounded(double value) { return std::round(value * 1000) / 1000; }

// What the ranking was taken on, as the verdict says it.
std::string RankedOn(const TuneReport& report) {
    // With no common tick TuneScore falls back to each pair's own mean, and the verdict has to say
    // so.
    if (report.commonTicks == 0) return " on its own ticks (no tick where the dialog's pairs all showed an estimate)";
    std::size_t dialog = 0, inCommon = 0;
    std::string leftOut;
    for (const PairResult& r : report.pairs) {
        // A current pair from outside the dialog had no say in which ticks are common, so it is
        // not counted here.
        if (!r.offered) continue;
        ++dialog;
        // The names are joined with "; " because each one already holds a comma.
        if (r.inCommon)
            ++inCommon;
        else
            leftOut += (leftOut.empty() ? "" : "; ") + PairName(r.pair);
    }
    const std::string ticks = " on the " + std::to_string(report.commonTicks) + " ticks where ";
    if (inCommon == dialog)
        return ticks + "all " + std::to_string(dialog) + " of the dialog's pairs showed an estimate";
    return ticks + "the " + std::to_string(inCommon) + " of the dialog's pairs that showed one all did (" + leftOut +
           " never did)";
}

}  // namespace

std::string TuneVerdict(const TuneReport& report) {
    const PairResult& current = report.pairs[report.currentIndex];
    if (!report.best) return "no pair showed an estimate on battery before the reserve was reached";
    const PairResult& best = report.pairs[*report.best];
    // RunTune sets best only to a pair that has a score, so the dereference holds.
    const std::string bestText = "best: " + PairName(best.pair) + ", mean error " + Fixed(*TuneScore(report, best), 1) +
                                 " min" + RankedOn(report);
    // Covers ties too: RunTune moves best to the current pair when their scores are equal.
    if (*report.best == report.currentIndex) return bestText + ": the current settings";
    if (!TuneScore(report, current))
        return bestText + "; the current " + PairName(current.pair) +
               " did not show one on all of them, so it has no figure to compare";
    // A current mean of 8.0 against a best of 6.0 gives "2.0 min (25%) less"; the share is 0 when
    // the current mean is 0, to avoid dividing by it.
    const double gain = *TuneScore(report, current) - *TuneScore(report, best);
    const double share = *TuneScore(report, current) > 0 ? 100 * gain / *TuneScore(report, current) : 0;
    return bestText + "; " + Fixed(gain, 1) + " min (" + Fixed(share, 0) + "%) less than the current " +
           PairName(current.pair);
}

std::string TuneTable(const TuneReport& report, const std::string& traceName) {
    std::string out =
        traceName + ": " + std::to_string(report.ticks) + " ticks, " + std::to_string(report.discharges.size()) +
        (report.discharges.size() == 1 ? " discharge" : " discharges") + " to the reserve of " +
        std::to_string(report.reserve) + "%; errors in minutes, warnings in minutes before the true moment\n" +
        "scored: the ticks on battery before the level first reached the reserve; shown: the share of them with an\n"
        "estimate; mean, p90 (nearest rank): the error on those; common: the mean error on the " +
        std::to_string(report.commonTicks) + " scored ticks\n" +
        "where every dialog pair that ever showed an estimate showed one (left out: a pair that never did)\n";

    // Every cell is made as text first, since a column's width is known only once all rows are
    // there.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> head{"", "step", "count", "shown", "mean err", "p90 err", "common"};
    // Same order as PairResult::warnings, so each title stands above its own cells.
    for (int m : kWarningMinutes)
        head.push_back(std::to_string(m) + " min warning");
    rows.push_back(head);
    for (const PairResult& r : report.pairs) {
        // "left out" marks a dialog pair that never showed an estimate; a current pair from
        // outside the dialog that lacks the common figure gets "-".
        std::vector<std::string> row{r.current ? "*" : "",
                                     std::to_string(r.pair.step),
                                     std::to_string(r.pair.count),
                                     Share(r.shownTicks, r.truthTicks),
                                     Minutes(r.meanErrorMinutes),
                                     Minutes(r.p90ErrorMinutes),
                                     r.offered && !r.inCommon ? "left out" : Minutes(r.commonMeanErrorMinutes)};
        for (const WarningResult& w : r.warnings)
            row.push_back(WarningCell(w));
        rows.push_back(row);
    }
    // Sized by the header, so no row may have more cells than it.
    std::vector<std::size_t> widths(head.size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    // Must equal the number of titles set in `head` before the warnings are added.
    constexpr std::size_t kFirstText = 7;  // the warning columns are left-aligned
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += "  ";
            const std::string pad(widths[c] - row[c].size(), ' ');
            line += c >= kFirstText ? row[c] + pad : pad + row[c];
        }
        // The padding of the left-aligned last column would otherwise leave blanks at the line's
        // end.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    out += "* the current settings\n";
    out += TuneVerdict(report) + "\n";
    return out;
}

std::string TuneJson(const TuneReport& report, const std::string& traceName) {
    using Json = nlohmann::ordered_json;
    // Keeps the key with a null, so every pair has the same keys.
    const auto optionalNumber = [](const std::optional<double>& v) { return v ? Json(Rounded(*v)) : Json(nullptr); };
    Json doc;
    doc["trace"] = traceName;
    doc["ticks"] = report.ticks;
    doc["reserve"] = report.reserve;
    Json discharges = Json::array();
    for (const Discharge& d : report.discharges)
        discharges.push_back(
            {{"start_seconds", Rounded(d.startSeconds)}, {"reserve_seconds", Rounded(d.reserveSeconds)}});
    doc["discharges"] = discharges;
    doc["common_ticks"] = report.commonTicks;
    const PairResult& current = report.pairs[report.currentIndex];
    doc["current"] = {{"step", current.pair.step}, {"count", current.pair.count}};
    doc["best"] = report.best ? Json{{"step", report.pairs[*report.best].pair.step},
                                     {"count", report.pairs[*report.best].pair.count}}
                              : Json(nullptr);
    Json pairs = Json::array();
    for (const PairResult& r : report.pairs) {
        Json pair;
        pair["step"] = r.pair.step;
        pair["count"] = r.pair.count;
        pair["current"] = r.current;
        pair["offered"] = r.offered;
        pair["truth_ticks"] = r.truthTicks;
        pair["shown_ticks"] = r.shownTicks;
        pair["mean_error_minutes"] = optionalNumber(r.meanErrorMinutes);
        pair["p90_error_minutes"] = optionalNumber(r.p90ErrorMinutes);
        pair["common_mean_error_minutes"] = optionalNumber(r.commonMeanErrorMinutes);
        pair["in_common"] = r.inCommon;
        Json warnings = Json::array();
        for (const WarningResult& w : r.warnings) {
            // Starting as arrays, both print as [] when nothing is added, not as null. Entries are
            // indexes into the top-level "discharges" list; a discharge that began after the
            // warning's true moment is in neither. A late warning has negative early_minutes.
            Json fired = Json::array();
            Json missed = Json::array();
            for (std::size_t i = 0; i < w.discharges.size(); ++i) {
                if (w.leadMinutes[i])
                    fired.push_back({{"discharge", w.discharges[i]}, {"early_minutes", Rounded(*w.leadMinutes[i])}});
                else
                    missed.push_back(w.discharges[i]);
            }
            warnings.push_back({{"minutes", w.minutes}, {"fired", fired}, {"missed", missed}});
        }
        pair["warnings"] = warnings;
        pairs.push_back(pair);
    }
    doc["pairs"] = pairs;
    // The trace name may not be valid UTF-8; with the default handler dump would throw, here the
    // bad bytes are replaced.
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kelvo
