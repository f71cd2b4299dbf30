// Projects read as the list of their dependencies: Maven builds (parents, properties, management,
// imported BOMs, modules, what their dependencies bring), Gradle builds with and without a lock
// file, Eclipse's and IDEA's library lists, hostile build files, and the javadoc matched to each.
#include "ProjectFixture.h"
#include "app/index/project/Project.h"
#include "testsupport/ShelfMaker.h"
#include "testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace javadoc::project;
using projecttest::FakeHome;
using projecttest::PomText;
using projecttest::Shown;
using projecttest::Write;
using testsupport::TempDir;

namespace {

// Both texts must occur in the same problem line: one line naming the file and another giving the
// reason do not count. The match is by substring, so callers pass just a fragment of the path or
// message.
bool Names(const std::vector<std::string>& problems, const std::string& file, const std::string& reason) {
    return std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
        return p.find(file) != std::string::npos && p.find(reason) != std::string::npos;
    });
}

// Without a version the element is left out altogether, so the version has to come from some
// dependencyManagement. extra is put in as raw XML just before the closing tag, which is how
// callers add scope, type, optional or exclusions.
std::string Dependency(const std::string& group, const std::string& artifact, const std::string& version = {},
                       const std::string& extra = {}) {
    return "<dependency><groupId>" + group + "</groupId><artifactId>" + artifact + "</artifactId>" +
           (version.empty() ? std::string() : "<version>" + version + "</version>") + extra + "</dependency>";
}

// The repository the Maven project below builds against: a BOM with a parent of its own, libraries
// whose POMs bring further libraries, and javadoc for most of them.
void MakeRepository(const FakeHome& home) {
    // dalesbred.version is defined here and nowhere else in the test's POMs. The BOM below uses
    // it, so its managed version can be worked out only after the BOM's own parent has been read.
    home.Pom("org.example", "platform-parent", "1.0",
             "<packaging>pom</packaging><properties><dalesbred.version>1.3.5</dalesbred.version></properties>");
    // The BOM offers ST4 4.0, for which the repository has neither a POM nor javadoc. If it won
    // over the project's own 4.2, the ST4 line would change and antlr-runtime would vanish from
    // the list.
    home.Pom("org.example", "platform-bom", "1.0",
             "<parent><groupId>org.example</groupId><artifactId>platform-parent</artifactId><version>1.0</version>"
             "</parent><packaging>pom</packaging><dependencyManagement><dependencies>" +
                 Dependency("org.dalesbred", "dalesbred", "${dalesbred.version}") +
                 Dependency("org.stringtemplate", "ST4", "4.0") + // the project's own management wins
                 "</dependencies></dependencyManagement>");
    // Of these four only ST4 may reach the result, and with the managed 4.2 rather than the 4.1
    // asked for here. The test-scoped and optional ones are not passed on to a user of dalesbred,
    // and the last is cut by the exclusion in core's POM.
    home.Pom("org.dalesbred", "dalesbred", "1.3.5",
             "<dependencies>" + Dependency("org.stringtemplate", "ST4", "4.1") +
                 Dependency("org.example", "only-for-tests", "1", "<scope>test</scope>") +
                 Dependency("org.example", "optional-extra", "1", "<optional>true</optional>") +
                 Dependency("org.example", "excluded", "1") + "</dependencies>");
    // This POM exists only under 4.2, so antlr-runtime appears in the result only when ST4 was
    // resolved to that version.
    home.Pom("org.stringtemplate", "ST4", "4.2", "<dependencies>" + Dependency("org.antlr", "antlr-runtime", "3.5") + "</dependencies>");
    // This dependency marks the depth limit: dalesbred is level one, ST4 two, antlr-runtime three,
    // so too-deep would be level four and must stay out.
    home.Pom("org.antlr", "antlr-runtime", "3.5", "<dependencies>" + Dependency("org.example", "too-deep", "1") + "</dependencies>");
    // Both junit versions are held, so each module's version can be matched exactly and neither
    // counts as a mismatch.
    home.MavenJavadoc("junit", "junit", "4.11", "javadoc-1.5-junit-4.11");
    home.MavenJavadoc("junit", "junit", "4.13.2", "javadoc-1.6-junit-4.13.2");
    home.MavenJavadoc("org.dalesbred", "dalesbred", "1.3.5", "javadoc-17-dalesbred-1.3.5");
    home.MavenJavadoc("org.stringtemplate", "ST4", "4.2", "javadoc-1.7-stringtemplate-4.2");
    home.MavenJavadoc("org.csveed", "csveed", "0.7.1", "javadoc-11-csveed-0.7.1");
    // Only an older joml than the build asks for.
    home.MavenJavadoc("org.joml", "joml", "1.9.10", "javadoc-10-joml-1.9.12");
    // The pair checks that versions are compared by number: 1.9.10 is nearer to the wanted 1.9.12
    // than 1.9.9, though as plain text "1.9.9" sorts after "1.9.10".
    home.MavenJavadoc("org.joml", "joml", "1.9.9", "javadoc-10-joml-1.9.12");
}

// A multi-module build: the parent manages junit by a property that one module changes, imports
// the BOM that manages dalesbred, and names the JDK it targets.
void MakeMavenProject(const std::string& folder) {
    // The junit version is managed through a property and not written out, so its value depends on
    // which module is being resolved. The BOM import stands beside a direct ST4 entry to bring
    // about the clash between 4.0 and 4.2.
    Write(folder + "pom.xml",
          PomText("com.example", "shop-parent", "2.0",
                  "<packaging>pom</packaging><name>Example Shop</name>"
                  "<properties><junit.version>4.13.2</junit.version><maven.compiler.release>17"
                  "</maven.compiler.release></properties>"
                  "<modules><module>core</module><module>app</module></modules>"
                  "<dependencyManagement><dependencies>" +
                      Dependency("junit", "junit", "${junit.version}", "<scope>test</scope>") +
                      Dependency("org.stringtemplate", "ST4", "4.2") +
                      Dependency("org.example", "platform-bom", "1.0", "<type>pom</type><scope>import</scope>") +
                      "</dependencies></dependencyManagement>"));
    // Both modules hand PomText an empty group and version, so theirs come from this element. It
    // has no relativePath, which by Maven's default means the pom.xml one folder up.
    const std::string parent =
        "<parent><groupId>com.example</groupId><artifactId>shop-parent</artifactId><version>2.0</version></parent>";
    // core overrides junit.version with 4.11 and names junit without a version, so the parent's
    // managed entry has to be evaluated with core's properties. The exclusion sits on dalesbred
    // and must hold for what dalesbred's POM brings.
    Write(folder + "core/pom.xml",
          PomText("", "shop-core", "", parent + "<properties><junit.version>4.11</junit.version></properties>"
                                                "<dependencies>" +
                                                    Dependency("junit", "junit") +
                                                    Dependency("org.dalesbred", "dalesbred", "",
                                                               "<exclusions><exclusion><groupId>org.example</groupId>"
                                                               "<artifactId>excluded</artifactId></exclusion>"
                                                               "</exclusions>") +
                                                    "</dependencies>"));
    // ${project.version} is inherited from the parent and gives 2.0, so shop-core is recognised as
    // a module of this build and not listed as a library. com.missing:nowhere has neither POM nor
    // javadoc and must still be listed.
    Write(folder + "app/pom.xml",
          PomText("", "shop-app", "",
                  parent + "<properties><csveed.version>0.7.1</csveed.version></properties><dependencies>" +
                      Dependency("com.example", "shop-core", "${project.version}") +
                      Dependency("org.csveed", "csveed", "${csveed.version}") +
                      Dependency("org.joml", "joml", "1.9.12") + Dependency("com.missing", "nowhere", "2.0") +
                      Dependency("junit", "junit") + "</dependencies>"));
}

// Puts the repository and the three POMs above together and checks the whole outcome: name, JDK,
// versions, matched javadoc and the lists derived from them. A change to either helper shifts the
// expected values here.
TEST(ProjectTest, MavenModulesResolveThroughParentsPropertiesManagementAndImportedBoms) {
    TempDir dir;
    const FakeHome home(dir.path() + "home/");
    MakeRepository(home);
    const std::string folder = dir.path() + "shop/";
    MakeMavenProject(folder);

    const Project project = ResolveProject(folder, home.Search());
    EXPECT_EQ(project.name, "Example Shop");
    EXPECT_EQ(project.build, Build::Maven);
    EXPECT_EQ(project.jdkVersion, "17");
    // core changes junit.version: the parent's management gives it 4.11 there and 4.13.2 in app.
    // dalesbred's version comes from the BOM's parent; ST4 from the project's management, not
    // dalesbred's POM nor the BOM; antlr-runtime is the third level, too-deep the fourth.
    const std::vector<std::string> expected = {
        "com.missing:nowhere:2.0 -",
        "junit:junit:4.11 junit-4.11-javadoc.jar",
        "junit:junit:4.13.2 junit-4.13.2-javadoc.jar",
        "org.antlr:antlr-runtime:3.5 -",
        "org.csveed:csveed:0.7.1 csveed-0.7.1-javadoc.jar",
        "org.dalesbred:dalesbred:1.3.5 dalesbred-1.3.5-javadoc.jar",
        "org.joml:joml:1.9.12 joml-1.9.10-javadoc.jar",
        "org.stringtemplate:ST4:4.2 ST4-4.2-javadoc.jar",
    };
    // The full list is compared, so this also proves what is absent: the test-scoped, optional,
    // excluded and fourth-level libraries, and the build's own shop-core.
    EXPECT_EQ(Shown(project), expected);
    // GoogleTest evaluates the streamed part only when the check fails, which is when problems has
    // an entry, so front() is not called on an empty list.
    EXPECT_TRUE(project.problems.empty()) << project.problems.front();

    std::vector<std::string> missing;
    // The type is written with its namespace because the plain name finds the Dependency function
    // of this file first.
    for (const javadoc::project::Dependency* d : project.Missing())
        missing.push_back(d->Coordinates());
    // joml is not among the missing: an older javadoc is held for it, which puts it in
    // Mismatched() instead.
    EXPECT_EQ(missing, (std::vector<std::string>{"com.missing:nowhere:2.0", "org.antlr:antlr-runtime:3.5"}));
    // ASSERT ends the test on a wrong size, which keeps the index on the next line within bounds.
    ASSERT_EQ(project.Mismatched().size(), 1u);
    EXPECT_EQ(project.Mismatched()[0]->heldVersion, "1.9.10");
    EXPECT_EQ(project.FetchCommand(), "mvn dependency:resolve -Dclassifier=javadoc");
    // Each reference once, though two modules use it.
    const std::vector<std::string> paths = project.ReferencePaths();
    // The eight dependencies less the two without javadoc leave six references.
    EXPECT_EQ(paths.size(), 6u);
    EXPECT_EQ(std::count(paths.begin(), paths.end(),
                         home.MavenRoot() + "org/dalesbred/dalesbred/1.3.5/dalesbred-1.3.5-javadoc.jar"),
              1);
}

// Resolves the same folder twice, first with scripts alone and then with lock files added, so the
// differences between the two results come from the files written in between.
TEST(ProjectTest, GradleTakesTheLockFileAsItStandsAndTheScriptsOnlyWithoutOne) {
    TempDir dir;
    const FakeHome home(dir.path() + "home/");
    // Both versions are in the cache because the script asks for 4.11 and the lock file for
    // 4.13.2. The file name shown then tells which source was believed.
    home.GradleJavadoc("junit", "junit", "4.11", "javadoc-1.5-junit-4.11");
    home.GradleJavadoc("junit", "junit", "4.13.2", "javadoc-1.6-junit-4.13.2");
    home.GradleJavadoc("org.dalesbred", "dalesbred", "1.3.4", "javadoc-1.8-dalesbred-1.3.4");
    // csveed's javadoc is put in the Maven repository while the others are in the Gradle cache, so
    // a Gradle build must look in both places.
    home.MavenJavadoc("org.csveed", "csveed", "0.7.1", "javadoc-11-csveed-0.7.1");
    // dalesbred 1.3.4's POM in the Gradle cache brings ST4 when no lock file lists everything.
    Write(home.GradleRoot() + "org.dalesbred/dalesbred/1.3.4/77aa/dalesbred-1.3.4.pom",
          PomText("org.dalesbred", "dalesbred", "1.3.4",
                  "<dependencies>" + Dependency("org.stringtemplate", "ST4", "4.2") + "</dependencies>"));

    const std::string folder = dir.path() + "tool/";
    // The root name gives the project's name, and include("lib") is what leads to
    // lib/build.gradle.
    Write(folder + "settings.gradle.kts", "rootProject.name = \"lock-demo\"\ninclude(\"lib\")\n");
    // The property is defined at the root but used in lib's script, so the root's properties must
    // be visible to its subprojects.
    Write(folder + "gradle.properties", "csveedVersion=0.7.1\n");
    // The script mixes the forms to be understood: a coordinate string with a $variable, named
    // arguments, and a toolchain call giving the JDK. The commented-out dependency must not be
    // picked up.
    Write(folder + "build.gradle.kts",
          "plugins { java }\n"
          "java { toolchain { languageVersion.set(JavaLanguageVersion.of(21)) } }\n"
          "val junitVersion = \"4.11\"\n"
          "dependencies {\n"
          "    testImplementation(\"junit:junit:$junitVersion\")\n"
          "    // implementation(\"org.commented:out:1.0\")\n"
          "    implementation(group = \"org.dalesbred\", name = \"dalesbred\", version = \"1.3.4\")\n"
          "}\n");
    // The plugin on the buildscript classpath belongs to the build and not to the project, so it
    // must stay out of the list. The second line uses the ${...} form of a variable inside a
    // double-quoted Groovy string.
    Write(folder + "lib/build.gradle", "buildscript { dependencies { classpath 'org.build:plugin:9.9' } }\n"
                                       "dependencies { implementation \"org.csveed:csveed:${csveedVersion}\" }\n");

    const Project scripts = ResolveProject(folder, home.Search());
    EXPECT_EQ(scripts.name, "lock-demo");
    EXPECT_EQ(scripts.build, Build::Gradle);
    EXPECT_FALSE(scripts.lockFile);
    EXPECT_EQ(scripts.jdkVersion, "21");
    // ST4 is named in no script. It comes from dalesbred's POM in the Gradle cache and has no
    // javadoc there, hence the dash.
    EXPECT_EQ(Shown(scripts), (std::vector<std::string>{
                                  "junit:junit:4.11 junit-4.11-javadoc.jar",
                                  "org.csveed:csveed:0.7.1 csveed-0.7.1-javadoc.jar",
                                  "org.dalesbred:dalesbred:1.3.4 dalesbred-1.3.4-javadoc.jar",
                                  "org.stringtemplate:ST4:4.2 -",
                              }));
    // The snippet is for build.gradle.kts because that is the root script here, and the command is
    // plain gradle since the folder has no wrapper yet.
    EXPECT_EQ(scripts.FetchCommand(), "// build.gradle.kts に追加:\nplugins { idea }\n"
                                      "idea { module { isDownloadJavadoc = true } }\n\ngradle idea");

    // The lock files (the root's and a module's) name the exact versions; the scripts' are not used.
    Write(folder + "gradle.lockfile", "# This is a Gradle generated file\n"
                                      "junit:junit:4.13.2=testCompileClasspath,testRuntimeClasspath\n"
                                      "org.hamcrest:hamcrest-core:1.3=testCompileClasspath\n"
                                      "empty=annotationProcessor\n");
    // This is the other lock layout, with one file for each configuration and no "=" part after
    // the coordinates. It sits in the module's folder, so lock files must be collected below the
    // root too.
    Write(folder + "lib/gradle/dependency-locks/compileClasspath.lockfile", "org.dalesbred:dalesbred:1.3.4\n");
    // A gradlew file in the project folder is enough to turn the suggested command from gradle
    // into ./gradlew, as checked at the end.
    Write(folder + "gradlew", "#!/bin/sh\n");
    const Project locked = ResolveProject(folder, home.Search());
    EXPECT_TRUE(locked.lockFile);
    // csveed from lib's script and ST4 from dalesbred's POM are gone, because a lock file already
    // lists everything and nothing is added to it. junit moves from 4.11 to the locked 4.13.2.
    EXPECT_EQ(Shown(locked), (std::vector<std::string>{
                                 "junit:junit:4.13.2 junit-4.13.2-javadoc.jar",
                                 "org.dalesbred:dalesbred:1.3.4 dalesbred-1.3.4-javadoc.jar",
                                 "org.hamcrest:hamcrest-core:1.3 -",
                             }));
    EXPECT_NE(locked.FetchCommand().find("./gradlew idea"), std::string::npos);
}

// Here the IDE's own files say where jars and javadoc are, so entries can lie outside any
// repository. Each one must be shown with exactly the place named, and coordinates appear only
// where the files or the repository path give them.
TEST(ProjectTest, EclipseAndIdeaListsNameTheirJarsAndJavadocExactly) {
    TempDir dir;
    const FakeHome home(dir.path() + "home/");
    home.MavenJavadoc("junit", "junit", "4.13.2", "javadoc-1.6-junit-4.13.2");
    home.MavenJavadoc("org.csveed", "csveed", "0.7.1", "javadoc-11-csveed-0.7.1");
    // A javadoc kept outside any repository, named by the project's files.
    const std::string outside = dir.path() + "docs/joml-javadoc.jar";
    // An empty file will do: the test looks only at which path is chosen, not at what the jar
    // holds.
    Write(outside, "");
    // This javadoc is an unpacked folder, to cover a location given as a plain file: URL beside
    // the jar: form.
    testsupport::CopyTree(testsupport::Fixture("javadoc-9-asyncutil-0.0.2"), dir.path() + "docs/asyncutil");

    const std::string eclipse = dir.path() + "eclipse/";
    Write(eclipse + ".project", "<projectDescription><name>Desk Tool</name></projectDescription>");
    // The src and con entries are no libraries and yield nothing. The others cover a path through
    // the M2_REPO variable, a javadoc_location to a jar and to a folder, a jar inside the
    // repository without javadoc, and a bare project jar.
    Write(eclipse + ".classpath",
          "<classpath>\n"
          "<classpathentry kind=\"src\" path=\"src\"/>\n"
          "<classpathentry kind=\"con\" path=\"org.eclipse.jdt.launching.JRE_CONTAINER\"/>\n"
          "<classpathentry kind=\"var\" path=\"M2_REPO/junit/junit/4.13.2/junit-4.13.2.jar\"/>\n"
          "<classpathentry kind=\"lib\" path=\"lib/joml-1.9.12.jar\"><attributes>"
          "<attribute name=\"javadoc_location\" value=\"jar:file:" + outside + "!/\"/></attributes></classpathentry>\n"
          "<classpathentry kind=\"lib\" path=\"/opt/libs/asyncutil.jar\"><attributes>"
          "<attribute name=\"javadoc_location\" value=\"file:" + dir.path() + "docs/asyncutil/api/\"/>"
          "</attributes></classpathentry>\n"
          "<classpathentry kind=\"lib\" path=\"" + home.MavenRoot() + "org/none/gone/1.0/gone-1.0.jar\"/>\n"
          "<classpathentry kind=\"lib\" path=\"lib/csveed.jar\"/>\n"
          "</classpath>\n");
    // The classpath entry for lib/csveed.jar names no javadoc, so this one has to be found by its
    // name next to the jar.
    Write(eclipse + "lib/csveed-javadoc.jar", "");
    const Project e = ResolveProject(eclipse, home.Search());
    EXPECT_EQ(e.name, "Desk Tool");
    EXPECT_EQ(e.build, Build::Eclipse);
    // A jar outside the repository has no group or version, so its file name without .jar stands
    // alone between the colons: joml-1.9.12 is not split into name and version. For junit and gone
    // the coordinates are read from the repository path.
    EXPECT_EQ(Shown(e), (std::vector<std::string>{
                            ":asyncutil: api",
                            ":csveed: csveed-javadoc.jar",
                            ":joml-1.9.12: joml-javadoc.jar",
                            "junit:junit:4.13.2 junit-4.13.2-javadoc.jar",
                            "org.none:gone:1.0 -",
                        }));
    // gone is the only entry without javadoc, so the command asks for that one artifact.
    EXPECT_EQ(e.FetchCommand(), "mvn dependency:get -Dartifact=org.none:gone:1.0:jar:javadoc");

    const std::string idea = dir.path() + "idea/";
    // The file ends in a line break, which must not become part of the project's name.
    Write(idea + ".idea/.name", "Idea Tool\n");
    // The coordinates stand in maven-id, and $MAVEN_REPOSITORY$ has to be replaced by the
    // repository of the search before the javadoc path can be used.
    Write(idea + ".idea/libraries/Maven__org_csveed_csveed_0_7_1.xml",
          "<component name=\"libraryTable\"><library name=\"Maven: org.csveed:csveed:0.7.1\" type=\"repository\">"
          "<properties maven-id=\"org.csveed:csveed:0.7.1\"/>"
          "<CLASSES><root url=\"jar://$MAVEN_REPOSITORY$/org/csveed/csveed/0.7.1/csveed-0.7.1.jar!/\"/></CLASSES>"
          "<JAVADOC><root url=\"jar://$MAVEN_REPOSITORY$/org/csveed/csveed/0.7.1/csveed-0.7.1-javadoc.jar!/\"/>"
          "</JAVADOC></library></component>");
    // This library has no maven-id, so it is named after its jar, as in the Eclipse list, and its
    // javadoc is the absolute path given in the JAVADOC part.
    Write(idea + ".idea/libraries/joml.xml",
          "<component name=\"libraryTable\"><library name=\"joml\"><CLASSES>"
          "<root url=\"jar://$PROJECT_DIR$/lib/joml-1.9.12.jar!/\"/></CLASSES>"
          "<JAVADOC><root url=\"jar://" + outside + "!/\"/></JAVADOC></library></component>");
    const Project i = ResolveProject(idea, home.Search());
    EXPECT_EQ(i.name, "Idea Tool");
    EXPECT_EQ(i.build, Build::Idea);
    EXPECT_EQ(Shown(i), (std::vector<std::string>{
                            ":joml-1.9.12: joml-javadoc.jar",
                            "org.csveed:csveed:0.7.1 csveed-0.7.1-javadoc.jar",
                        }));
}

// Hostile or broken POMs: each is named with its reason, and the rest of the build still opens.
TEST(ProjectTest, BrokenOrHostilePomsAreNamedAndTheRestOpens) {
    struct Case {
        const char* what;
        // "loop", "orphan" and "cycle" are keywords like "huge": the loop below builds files for
        // them. Text other than these four words is written as the POM itself.
        std::string pom; // the "bad" module's pom.xml; "huge" makes a 100 MB file
        const char* reason;
    };
    // Each entity repeats the one before ten times: a is 10 characters, b 100, c 1,000, d 10,000
    // and e 100,000, so the name would grow to 400,000 characters from a few lines.
    const std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE project [\n<!ENTITY a \"aaaaaaaaaa\">\n"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n]>\n"
                               "<project><artifactId>bad</artifactId><name>&e;&e;&e;&e;</name></project>\n";
    // Resolving &x; would put the text of a local file into the project's name. The expected
    // reason is the same as for the expansion case.
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE project [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<project><artifactId>bad</artifactId><name>&x;</name></project>\n";
    // 301 elements are opened and none is closed. The expected reason is the nesting, so the depth
    // limit has to strike before the end of the text shows the XML to be malformed.
    std::string nested = "<project>";
    for (int i = 0; i < 300; ++i)
        nested += "<a>";
    const std::vector<Case> cases = {
        {"entity expansion", laughs, "エンティティ"},
        {"external entity", external, "エンティティ"},
        {"attribute defaults", "<!DOCTYPE project [<!ATTLIST a b CDATA \"xxxxxxxx\">]><project><a/><a/></project>",
         "属性の宣言"},
        {"malformed", "<project><artifactId>bad</artifactId><dependencies>", "XML として読めません"},
        {"not a POM", "<settings><localRepository>/x</localRepository></settings>", "POM ではありません"},
        {"nested too deep", nested, "入れ子"},
        {"huge", "huge", "大きすぎます"},
        {"parent loop", "loop", "ループ"},
        {"missing parent", "orphan", "親 POM org.gone:parent:1 が見つかりません"},
        {"module listing the build again", "cycle", "版を決められません"},
    };
    // Every case gets a fresh folder, since the loop and cycle cases leave extra files or module
    // links that would disturb the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const FakeHome home(dir.path() + "home/");
        home.MavenJavadoc("junit", "junit", "4.13.2", "javadoc-1.6-junit-4.13.2");
        const std::string folder = dir.path() + "p/";
        Write(folder + "pom.xml", PomText("com.example", "top", "1", "<modules><module>good</module>"
                                                                     "<module>bad</module></modules>"));
        Write(folder + "good/pom.xml",
              PomText("com.example", "good", "1", "<dependencies>" + Dependency("junit", "junit", "4.13.2") +
                                                       "</dependencies>"));
        const std::string bad = folder + "bad/pom.xml";
        if (c.pom == "huge") {
            Write(bad, "");
            // truncate extends the existing empty file to 104,857,600 bytes without writing them,
            // so the case stays quick and the size limit is still met by a real file size.
            ASSERT_EQ(::truncate(bad.c_str(), 100L * 1024 * 1024), 0);
        } else if (c.pom == "loop") {
            // bad's parent is a, whose parent is b, whose parent is a again.
            Write(bad, PomText("com.example", "bad", "1", "<parent><groupId>com.example</groupId><artifactId>a"
                                                          "</artifactId><version>1</version><relativePath>a.xml"
                                                          "</relativePath></parent>"));
            // The relativePath elements keep the whole circle inside the bad folder, so it is
            // closed by files on disk and not by a lookup in the repository.
            Write(folder + "bad/a.xml", PomText("com.example", "a", "1",
                                                "<parent><groupId>com.example</groupId><artifactId>b</artifactId>"
                                                "<version>1</version><relativePath>b.xml</relativePath></parent>"));
            Write(folder + "bad/b.xml", PomText("com.example", "b", "1",
                                                "<parent><groupId>com.example</groupId><artifactId>a</artifactId>"
                                                "<version>1</version><relativePath>a.xml</relativePath></parent>"));
        } else if (c.pom == "cycle") {
            // A module that lists the top folder as its own module, and a dependency with no version.
            Write(bad, PomText("com.example", "bad", "1", "<modules><module>..</module><module>../bad/"
                                                          "</module></modules><dependencies>" +
                                                              Dependency("org.x", "unversioned") + "</dependencies>"));
        } else if (c.pom == "orphan") {
            // With no relativePath the default candidate is the top pom.xml, but its coordinates
            // are com.example:top and not org.gone:parent. The repository has no such POM either,
            // so the parent cannot be found.
            Write(bad, PomText("com.example", "bad", "1",
                               "<parent><groupId>org.gone</groupId><artifactId>parent</artifactId><version>1"
                               "</version></parent>"));
        } else {
            Write(bad, c.pom);
        }
        const Project project = ResolveProject(folder, home.Search());
        // The one line is the good module's junit. In the cycle case this also shows that the
        // dependency without a version is left out and that junit is not listed twice.
        EXPECT_EQ(Shown(project), std::vector<std::string>{"junit:junit:4.13.2 junit-4.13.2-javadoc.jar"});
        // Only the folder is asked for, because in the loop case the problem could name a.xml or
        // b.xml as well as pom.xml. The conditional guards the message for the case that no
        // problem was recorded at all.
        EXPECT_TRUE(Names(project.problems, "bad/", c.reason)) << (project.problems.empty() ? "" : project.problems[0]);
        // The top POM sets no name in its body, so its artifactId is used, and nothing from the
        // bad module may replace it.
        EXPECT_EQ(project.name, "top");
    }
}

TEST(ProjectTest, RepositoriesComeFromMavenSettingsAndGradleUserHome) {
    TempDir dir;
    const FakeHome home(dir.path() + "home/");
    const std::string maven = dir.path() + "elsewhere/repo/";
    const std::string gradle = dir.path() + "gradle-home/";
    // The commented-out element comes first, so a plain text search for localRepository would pick
    // the wrong folder.
    Write(home.Home() + ".m2/settings.xml", "<settings><!-- <localRepository>/nowhere</localRepository> -->"
                                            "<localRepository>" + maven + "</localRepository></settings>");
    // The default places hold other versions, which must not be taken.
    home.MavenJavadoc("junit", "junit", "4.11", "javadoc-1.5-junit-4.11");
    home.GradleJavadoc("org.dalesbred", "dalesbred", "1.3.5", "javadoc-17-dalesbred-1.3.5");
    Write(maven + "junit/junit/4.13.2/junit-4.13.2-javadoc.jar", "");
    // Gradle keeps each file in a folder named by its hash below the version, so the lookup must
    // go through a folder whose name it cannot know beforehand.
    Write(gradle + "caches/modules-2/files-2.1/org.dalesbred/dalesbred/1.3.4/aa/dalesbred-1.3.4-javadoc.jar", "");

    const std::string folder = dir.path() + "p/";
    // A lock file alone makes this a project: there is no script beside it. The configuration name
    // after "=" plays no part in the result.
    Write(folder + "gradle.lockfile", "junit:junit:4.13.2=x\norg.dalesbred:dalesbred:1.3.4=x\n");
    platform::PlaceSearch search = home.Search();
    // The field is set on a copy of the search, and from then on the cache is looked for there
    // instead of in the home folder's .gradle.
    search.gradleUserHome = gradle;
    const Project project = ResolveProject(folder, search);
    EXPECT_EQ(Shown(project), (std::vector<std::string>{"junit:junit:4.13.2 junit-4.13.2-javadoc.jar",
                                                        "org.dalesbred:dalesbred:1.3.4 dalesbred-1.3.4-javadoc.jar"}));
    // Had the default places been searched instead, junit 4.11 and dalesbred 1.3.5 would have been
    // the versions held, and both would count as mismatches.
    EXPECT_TRUE(project.Mismatched().empty());
}

TEST(ProjectTest, TheJdkDocumentationOfTheTargetedReleaseJoinsTheShelf) {
    struct Case {
        const char* properties;
        const char* chosen; // the folder of the documentation chosen
        bool mismatch;
    };
    // With 11 and 17 installed, a target of 17 is met exactly. The old style 1.8 means release 8,
    // which is not there, so 11 is taken and flagged. With no target there is nothing to differ
    // from, so 11 is taken without the flag.
    const Case cases[] = {
        {"<maven.compiler.release>17</maven.compiler.release>", "openjdk-17-doc", false},
        {"<maven.compiler.source>1.8</maven.compiler.source>", "openjdk-11-doc", true},
        {"", "openjdk-11-doc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        TempDir dir;
        const FakeHome home(dir.path() + "home/");
        const platform::PlaceSearch search = home.Search();
        Write(search.systemRoot + "usr/share/doc/README", "");
        // Both folders receive the same tree, so their contents cannot tell them apart and the
        // release must be taken from the folder's name.
        for (const char* jdk : {"openjdk-11-doc", "openjdk-17-doc"})
            testsupport::CopyTree(testsupport::Fixture("javadoc-17-dalesbred-1.3.5"),
                                  search.systemRoot + "usr/share/doc/" + jdk);
        const std::string folder = dir.path() + "p/";
        Write(folder + "pom.xml", PomText("g", "a", "1", std::string("<properties>") + c.properties + "</properties>"));
        const Project project = ResolveProject(folder, search);
        EXPECT_NE(project.jdkDocs.find(std::string(c.chosen) + "/api/"), std::string::npos) << project.jdkDocs;
        EXPECT_EQ(project.jdkMismatch, c.mismatch);
        // The POM has no dependencies, so the JDK documentation is the only reference and shows
        // that it joins the list by itself.
        EXPECT_EQ(project.ReferencePaths(), std::vector<std::string>{project.jdkDocs});
    }
}

TEST(ProjectTest, ProjectFoldersAreKnownByTheirBuildFiles) {
    // An .idea folder counts only through its library files, not through workspace.xml, and a
    // build file counts only directly in the folder, so src/pom.xml does not make the parent a
    // project.
    const std::pair<const char*, bool> cases[] = {
        {"pom.xml", true},          {"build.gradle", true},     {"build.gradle.kts", true},
        {"settings.gradle", true},  {"gradle.lockfile", true},  {".classpath", true},
        {".idea/libraries/a.xml", true}, {".idea/workspace.xml", false}, {"README.md", false},
        {"src/pom.xml", false},
    };
    for (const auto& [file, project] : cases) {
        SCOPED_TRACE(file);
        TempDir dir;
        Write(dir.path() + file, "x");
        EXPECT_EQ(IsProjectFolder(dir.path()), project);
    }
    TempDir dir;
    Write(dir.path() + "pom.xml", "x");
    // The path of a build file is not a project folder, even though the folder around it is one.
    EXPECT_FALSE(IsProjectFolder(dir.path() + "pom.xml"));
}

} // namespace

namespace {

// Files the user may not read (as user nobody, since the tests run as root): a module's POM, an
// IDE's library file and an artifact's folder in the repository. Each is named or missing; the
// rest of the project opens.
TEST(ProjectTest, UnreadableBuildFilesAndRepositoryFoldersLeaveTheRestOpen) {
    TempDir dir;
    const FakeHome home(dir.path() + "home/");
    home.MavenJavadoc("junit", "junit", "4.13.2", "javadoc-1.6-junit-4.13.2");
    // The javadoc really is in place, so the dash expected for hidden below can only come from its
    // folder being closed.
    home.MavenJavadoc("org.locked", "hidden", "1.0", "javadoc-1.5-junit-4.11");
    const std::string folder = dir.path() + "p/";
    Write(folder + "pom.xml", PomText("com.example", "top", "1", "<modules><module>good</module>"
                                                                 "<module>secret</module></modules>"));
    Write(folder + "good/pom.xml", PomText("com.example", "good", "1",
                                           "<dependencies>" + Dependency("junit", "junit", "4.13.2") +
                                               Dependency("org.locked", "hidden", "1.0") + "</dependencies>"));
    Write(folder + "secret/pom.xml", PomText("com.example", "secret", "1", ""));
    // An IDEA library file in a Maven build: failing to read it must still be reported, though
    // pom.xml is there too.
    Write(folder + ".idea/libraries/locked.xml", "<component/>");
    // The modes are taken away only after all files are written, and each chmod is asserted, since
    // a file left readable would make the checks below meaningless.
    ASSERT_EQ(::chmod((folder + "secret/pom.xml").c_str(), 0), 0);
    ASSERT_EQ(::chmod((folder + ".idea/libraries/locked.xml").c_str(), 0), 0);
    ASSERT_EQ(::chmod((home.MavenRoot() + "org/locked").c_str(), 0), 0);
    testsupport::OpenPathForOthers(dir.path());

    // The checks report by number instead of by EXPECT: 1 is a wrong list, 2 the secret POM not
    // named with its reason, 3 the library file not named, 4 a wrong project name, and 0 means all
    // held.
    const int result = testsupport::RunUnprivileged([&] {
        const Project project = ResolveProject(folder, home.Search());
        if (Shown(project) != std::vector<std::string>{"junit:junit:4.13.2 junit-4.13.2-javadoc.jar",
                                                       "org.locked:hidden:1.0 -"})
            return 1;
        // The reason is the system's own message, whose language follows the locale, so the
        // English or the Japanese wording is accepted.
        if (!Names(project.problems, "secret/pom.xml", "Permission denied") &&
            !Names(project.problems, "secret/pom.xml", "許可"))
            return 2;
        if (!Names(project.problems, "locked.xml", ""))
            return 3;
        return project.name == "top" ? 0 : 4;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
