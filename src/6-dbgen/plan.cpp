// The build as a job graph: one solve job per material and one write job per file pair, each
// with the files it reads and writes, so that a scheduler can spread the build over machines
// that share the database folder.
#include <algorithm>
#include <cstdio>
#include <map>

#include "dbgen/build.h"
#include "dbgen/dbgen.h"
#include "dbgen/results.h"

namespace quor {

// Plans the build without solving or writing anything. Files are taken in order, and the solve
// jobs of a file come before its write job. Each job refers to earlier ones by their index in the
// job list, found through a map from material number to solve job, so a material's exits must be
// planned before it. The text form prints those same indices, so the list must not be reordered in
// between.
bool dbplan(const DbGenOptions &options, std::vector<DbJob> &jobs, std::string &error) {
    using namespace dbgen;
    jobs.clear();
    Build build;
    if (!makebuild(options, build, error))
        return false;
    const std::string work = DBGEN_WORK_FOLDER;
    auto results = [&](const MaterialCount &c) { return resultspath(work, c); };
    std::map<int, int> solver; // material -> its job
    // One more than the deepest prerequisite: after jobs at levels 0 and 2 the level is 3, and
    // with no prerequisites it is 0.
    auto levelafter = [&](const std::vector<int> &after) {
        int level = 0;
        for (int j : after)
            level = std::max(level, jobs[j].level + 1);
        return level;
    };
    size_t next = 0;
    for (size_t f = 0; f < build.files.size(); f++) {
        // The cursor never goes back, so the solves must be grouped by file in ascending file
        // order; one out of place would stop all later ones from being planned.
        for (; next < build.solves.size() && build.solves[next].file == static_cast<int>(f); next++) {
            const MaterialCount &c = build.solves[next].material;
            DbJob job{"solve:" + materialname(c), {}, {}, {results(c)}, 0, solvebytes(c)};
            for (const MaterialCount &e : exits(c)) {
                // The lookup throws if an exit has no job yet.
                job.after.push_back(solver.at(materialid(e)));
                job.reads.push_back(results(e));
            }
            std::sort(job.after.begin(), job.after.end());
            job.level = levelafter(job.after);
            // The size before the push is the index this job is about to get.
            solver[materialid(c)] = static_cast<int>(jobs.size());
            jobs.push_back(job);
        }
        const FileSpec &file = build.files[f];
        DbJob job{"write:" + file.name, {}, {}, {file.name + ".idx", file.name + ".cpr"}, 0, 0};
        for (const MaterialCount &c : file.members) {
            if (islone(c))
                continue;
            job.after.push_back(solver.at(materialid(c)));
            job.reads.push_back(results(c));
            // The largest member counts, not the sum of them.
            job.memory_bytes = std::max(job.memory_bytes, resultbytes(c));
        }
        std::sort(job.after.begin(), job.after.end());
        job.level = levelafter(job.after);
        jobs.push_back(job);
    }
    return true;
}

std::string dbplantext(const DbGenOptions &options, const std::vector<DbJob> &jobs) {
    // An empty list becomes a dash, so no column is ever blank.
    auto list = [](const auto &items, auto text) {
        if (items.empty())
            return std::string("-");
        std::string out;
        for (const auto &item : items) {
            if (!out.empty())
                out.push_back(',');
            out.append(text(item));
        }
        return out;
    };
    int levels = 0;
    for (const DbJob &j : jobs)
        levels = std::max(levels, j.level + 1);
    char head[256];
    // The temporary name lives until the end of this call, so its pointer stays valid while it is
    // formatted.
    snprintf(head, sizeof head,
             "# quor dbgen job graph: pieces %i%s%s, %zu jobs in %i levels\n"
             "# job\tlevel\tname\tafter\tmemory_bytes\treads\twrites\n",
             options.last_pieces, options.last_pieces > DBGEN_LAST_PLAIN ? ", material " : "",
             options.last_pieces > DBGEN_LAST_PLAIN ? dbgen::materialname(options.eight).c_str() : "",
             jobs.size(), levels);
    std::string text = head;
    for (size_t i = 0; i < jobs.size(); i++) {
        const DbJob &j = jobs[i];
        const std::string columns[] = {std::to_string(i),
                                       std::to_string(j.level),
                                       j.name,
                                       list(j.after, [](int a) { return std::to_string(a); }),
                                       std::to_string(j.memory_bytes),
                                       list(j.reads, [](const std::string &s) { return s; }),
                                       list(j.writes, [](const std::string &s) { return s; })};
        for (const std::string &column : columns) {
            text.append(column);
            // The last column is recognised by its address; a new column needs this index and the
            // heading changed too.
            text.push_back(&column == &columns[6] ? '\n' : '\t');
        }
    }
    return text;
}

} // namespace quor
