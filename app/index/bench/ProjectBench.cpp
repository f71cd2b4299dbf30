// A Java project of 150 dependencies resolved against a made-up local repository of 5,000 artifacts
// (each with a parent POM, managed versions and two dependencies of its own), every POM read anew
// in each run; and the project's shelf made from the shelf cache once its references are known.
#include "app/index/project/Project.h"
#include "app/index/shelf/Shelf.h"
#include "app/index/shelf/ShelfCache.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ZipMaker.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// Writes a small Maven world to a temporary folder once, then times two paths over it. The first
// benchmark resolves the project's POM against the local repository and checks how many
// dependencies came back. The second resolves it again, reads a shelf part for each reference path
// through a cache filled beforehand, and builds a shelf from the parts. Both share one lazily
// built fixture and only read its project and repository, so neither depends on the other having
// run.
constexpr int kGroups = 50;
constexpr int kArtifactsPerGroup = 100; // 5,000 in all
constexpr int kProjectDependencies = 150;

std::string Group(int g) {
    return "org.bench.g" + std::to_string(g);
}
std::string Artifact(int a) {
    return "lib" + std::to_string(a);
}

// An empty version leaves the version element out altogether, so the version has to come from the
// dependencyManagement of the parent POM.
std::string Dependency(const std::string& group, const std::string& artifact, const std::string& version) {
    return "<dependency><groupId>" + group + "</groupId><artifactId>" + artifact + "</artifactId>" +
           (version.empty() ? std::string() : "<version>" + version + "</version>") + "</dependency>";
}

// Creates the missing parent folders first; the fixture relies on this when it links a jar beside
// a POM just written.
void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::WriteFile(path, bytes);
}

// The artifacts the project names itself; the rest of the 900 come in below them.
bool Used(int g, int a) {
    // The values of a that pass are 0, 7 and 14, so 3 in each of 50 groups gives the 150 of
    // kProjectDependencies. Change these together, or the check in BM_ResolveProject no longer
    // fits.
    return a % 7 == 0 && a / 7 < 3 && g < kGroups; // 3 per group: 150
}

struct Fixture {
    // Declared first, so it exists before the constructor body derives the other paths from it and
    // is destroyed after the other members.
    testsupport::TempDir dir;
    platform::PlaceSearch search;
    std::string project;

    Fixture() {
        search.home = dir.file("home/");
        search.systemRoot = dir.file("system/");
        const std::string repo = search.home + ".m2/repository/";
        const std::string jar = dir.file("one-javadoc.jar");
        testsupport::ZipFolder(jar, testsupport::Fixture("javadoc-9-asyncutil-0.0.2") + "/api");
        std::string projectDependencies;
        for (int g = 0; g < kGroups; ++g) {
            const std::string group = Group(g);
            // Maven's repository layout turns the dots of a group into folders: org.bench.g7 with
            // lib14 becomes org/bench/g7/lib14/1.0/lib14-1.0.pom. This must stay in step with
            // Group and Artifact.
            const std::string groupPath = repo + "org/bench/g" + std::to_string(g) + "/";
            // The group's parent manages every artifact's version through a property.
            std::string managed;
            for (int a = 0; a < kArtifactsPerGroup; ++a)
                managed += Dependency(group, Artifact(a), "${g.version}");
            Write(groupPath + "parent/1.0/parent-1.0.pom",
                  "<project><groupId>" + group + "</groupId><artifactId>parent</artifactId><version>1.0</version>"
                  "<packaging>pom</packaging><properties><g.version>1.0</g.version></properties>"
                  "<dependencyManagement><dependencies>" + managed + "</dependencies></dependencyManagement></project>");
            for (int a = 0; a < kArtifactsPerGroup; ++a) {
                const std::string artifact = Artifact(a);
                const std::string folder = groupPath + artifact + "/1.0/";
                // The first dependency is in the same group and takes its version from the parent;
                // the second is in the next group, which this parent does not manage, so it states
                // 1.0. Both indexes wrap: g49's lib99 needs g49's lib0 and g0's lib2, so the graph
                // has cycles. From the project's 150, one step down adds 300 artifacts and a
                // second step 450, which makes the 900.
                Write(folder + artifact + "-1.0.pom",
                      "<project><parent><groupId>" + group + "</groupId><artifactId>parent</artifactId><version>1.0"
                      "</version></parent><artifactId>" + artifact + "</artifactId><dependencies>" +
                          Dependency(group, Artifact((a + 1) % kArtifactsPerGroup), "") +
                          Dependency(Group((g + 1) % kGroups), Artifact((a + 3) % kArtifactsPerGroup), "1.0") +
                          "</dependencies></project>");
                // One small javadoc for all, linked: 5,000 copies would cost a quarter of a gigabyte.
                std::filesystem::create_hard_link(jar, folder + artifact + "-1.0-javadoc.jar");
                if (Used(g, a))
                    projectDependencies += Dependency(group, artifact, "${bench.version}");
            }
        }
        project = dir.file("project/");
        Write(project + "pom.xml", "<project><groupId>org.bench</groupId><artifactId>app</artifactId><version>1"
                                   "</version><properties><bench.version>1.0</bench.version></properties>"
                                   "<dependencies>" + projectDependencies + "</dependencies></project>");
    }
};

// Built on the first call and kept until the program ends. Both benchmarks call it ahead of their
// timed loops, so writing the files is not measured.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_ResolveProject(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    std::size_t dependencies = 0;
    for (auto _ : state) {
        const javadoc::project::Project project = javadoc::project::ResolveProject(fixture.project, fixture.search);
        dependencies = project.dependencies.size();
        benchmark::DoNotOptimize(project);
    }
    // Without this check, a resolution that lost dependencies would pass for a fast one.
    if (dependencies < kProjectDependencies)
        state.SkipWithError("the project's dependencies were not all found");
    state.counters["dependencies"] = static_cast<double>(dependencies);
}
BENCHMARK(BM_ResolveProject)->Unit(benchmark::kMillisecond);

// Resolving, then the shelf of the project's references (900 with those below the 150) from a warm
// cache, with its lists made.
void BM_ProjectShelfFromCache(benchmark::State& state) {
    Fixture& fixture = TheFixture();
    const std::string cacheFile = fixture.dir.file("shelf.sqlite");
    std::shared_ptr<javadoc::ShelfBookCache> cache = javadoc::OpenShelfCache(cacheFile);
    // The parts are thrown away: this untimed pass is there to fill the cache before the first
    // measured iteration.
    for (const std::string& path : javadoc::project::ResolveProject(fixture.project, fixture.search).ReferencePaths())
        (void)javadoc::ReadShelfPart(path, cache.get());
    std::size_t parts = 0;
    for (auto _ : state) {
        // Resolving is inside the timed loop, so this figure includes the work BM_ResolveProject
        // measures alone.
        const javadoc::project::Project project = javadoc::project::ResolveProject(fixture.project, fixture.search);
        std::vector<javadoc::ShelfPart> read;
        for (const std::string& path : project.ReferencePaths())
            read.push_back(javadoc::ReadShelfPart(path, cache.get()));
        const auto shelf = javadoc::Shelf(fixture.project, cache).With(std::move(read));
        // Both lists are asked for inside the loop so that their cost counts as part of making the
        // shelf.
        benchmark::DoNotOptimize(shelf->PackageListBytes());
        benchmark::DoNotOptimize(shelf->ClassEntries(true, {}));
        parts = shelf->PartCount();
    }
    state.counters["references"] = static_cast<double>(parts);
}
BENCHMARK(BM_ProjectShelfFromCache)->Unit(benchmark::kMillisecond);

} // namespace
