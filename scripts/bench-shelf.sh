#!/usr/bin/env bash
# Makes the benchmark shelf: the JDK 17 API and Debian's *-java-doc trees, each zipped into a
# -javadoc.jar of a Maven layout, <out>/repository/<group path>/<artifact>/<version>/
# <artifact>-<version>-javadoc.jar. Installs the packages through apt-get (needs root). Nothing of
# it is committed; the tests do not run it.
#
#   bash scripts/bench-shelf.sh [out]          # default out: /var/tmp/lanterra-bench-shelf
#   LANTERRA_BENCH_SHELF=<out> build/app/index/bench/lanterra_bench --benchmark_filter='AllMembers|AllClasses|Shelf'
set -euo pipefail

out=${1:-/var/tmp/lanterra-bench-shelf}

# Debian 12 packages of Javadoc trees, big and small, of every javadoc generation Debian builds.
packages=(
    openjdk-17-doc
    libcommons-lang3-java-doc libcommons-io-java-doc libcommons-math3-java-doc libcommons-math-java-doc
    libcommons-collections3-java-doc libcommons-collections4-java-doc libcommons-codec-java-doc
    libcommons-beanutils-java-doc libcommons-logging-java-doc libcommons-validator-java-doc
    libcommons-digester-java-doc libcommons-fileupload-java-doc libcommons-jxpath-java-doc
    libcommons-pool-java-doc libcommons-lang-java-doc libcommons-httpclient-java-doc
    libapache-poi-java-doc libpdfbox-java-doc libfontbox-java-doc libxerces2-java-doc libxalan2-java-doc
    libxml-security-java-doc libxmlgraphics-commons-java-doc libxom-java-doc libjdom1-java-doc
    libjaxen-java-doc libjsoup-java-doc libnekohtml-java-doc libhtmlcleaner-java-doc libtagsoup-java-doc
    libh2-java-doc libhsqldb-java-doc libpostgresql-jdbc-java-doc libsqljet-java-doc
    libjfreechart-java-doc libjcommon-java-doc libjgraphx-java-doc libjung-free-java-doc
    libjgoodies-common-java-doc libjgoodies-forms-java-doc libjgoodies-looks-java-doc libswingx-java-doc
    libjide-oss-java-doc libflexdock-java-doc libjsyntaxpane-java-doc
    libjackson2-annotations-java-doc libjackson-json-java-doc libyaml-snake-java-doc libtypesafe-config-java-doc
    libjcommander-java-doc libjoptsimple-java-doc libargparse4j-java-doc libjline-java-doc libjsap-java-doc
    liblogback-java-doc liblog4j1.2-java-doc libjboss-logging-java-doc libjboss-logmanager-java-doc
    libjboss-modules-java-doc libjboss-xnio-java-doc libjboss-classfilewriter-java-doc
    libjavassist-java-doc libbcel-java-doc libqdox-java-doc libjanino-java-doc libserp-java-doc
    libkryo-java-doc libreflectasm-java-doc libminlog-java-doc
    libfastutil-java-doc libtrove3-java-doc libtrove-java-doc libcolt-free-java-doc libjsr166y-java-doc
    libokio-java-doc libmina-java-doc libjsch-java-doc libj2ssh-java-doc libjmdns-java-doc libweupnp-java-doc
    libjnr-ffi-java-doc libjnr-posix-java-doc libjnr-constants-java-doc libjnr-netdb-java-doc
    libjnr-unixsocket-java-doc libjssc-java-doc libusb-java-doc
    libosgi-core-java-doc libosgi-compendium-java-doc libosgi-annotation-java-doc
    libfelix-framework-java-doc libfelix-utils-java-doc libfelix-scr-java-doc libfelix-gogo-runtime-java-doc
    libservlet-api-java-doc libjsr311-api-java-doc libcdi-api-java-doc libatinject-jsr330-api-java-doc
    libmail-java-doc libjaxb-java-doc libwsdl4j-java-doc libstax-java-doc
    libjmock-java-doc libfest-assert-java-doc libfest-util-java-doc libfest-reflect-java-doc
    libmaven-shared-utils-java-doc libplexus-utils2-java-doc libplexus-cli-java-doc
    libhtsjdk-java-doc libpicard-java-doc libbiojava-java-doc libjts-java-doc libsvnkit-java-doc
    libzookeeper-java-doc libjexcelapi-java-doc libsuper-csv-java-doc libcsv-java-doc libopenjfx-java-doc
    libvecmath-java-doc libjava3d-java-doc libjogl2-java-doc liblwjgl-java-doc
    starlink-table-java-doc starlink-fits-java-doc starlink-votable-java-doc starlink-util-java-doc
)

if [[ $(id -u) -ne 0 ]]; then
    echo "bench-shelf.sh: installs packages through apt-get: run it as root" >&2
    exit 1
fi

apt-get update -qq
# Only those this Debian knows; one by one where the whole set cannot go in at once.
known=()
for package in "${packages[@]}"; do
    if apt-cache show "$package" >/dev/null 2>&1; then
        known+=("$package")
    else
        echo "bench-shelf.sh: no package $package here, left out" >&2
    fi
done
if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${known[@]}" >/dev/null; then
    for package in "${known[@]}"; do
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null ||
            echo "bench-shelf.sh: $package did not install, left out" >&2
    done
fi

rm -rf "$out/repository"
mkdir -p "$out/repository"

python3 - "$out/repository" "${known[@]}" <<'PYTHON'
import os
import re
import subprocess
import sys
import zipfile

repository = sys.argv[1]
packages = sys.argv[2:]
ROOT_FILES = ("element-list", "package-list", "package-list.gz", "type-search-index.js",
              "allclasses-frame.html", "allclasses.html", "allclasses-index.html")


def installed_version(package):
    try:
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True,
                                 text=True, check=True).stdout
    except subprocess.CalledProcessError:
        return None
    version = version.split(":", 1)[-1]          # no epoch
    version = re.sub(r"-[^-]*$", "", version)      # no Debian revision
    version = re.sub(r"[+~](dfsg|ds|repack).*$", "", version)
    return version or None


def package_files(package):
    try:
        listed = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True, check=True).stdout
    except subprocess.CalledProcessError:
        return []
    return [line for line in listed.splitlines() if line]


def javadoc_roots(files):
    """The folders of a package that hold a Javadoc root, none inside another."""
    roots = set()
    for path in files:
        if os.path.basename(path) in ROOT_FILES and os.path.isfile(path):
            folder = os.path.dirname(path)
            if os.path.isfile(os.path.join(folder, "index.html")):
                roots.add(folder)
    return sorted(r for r in roots if not any(r != o and r.startswith(o + "/") for o in roots))


def count(root):
    """Classes and members of a root, as its index files list them."""
    def read(name):
        path = os.path.join(root, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                return f.read()
        return None
    types = read("type-search-index.js")
    if types is not None:
        classes = types.count(b'"l":')
    else:
        page = read("allclasses-frame.html") or read("allclasses.html") or read("allclasses-index.html") or b""
        classes = len(re.findall(rb"<a [^>]*href=\"[^\"#]+\.html\"", page, re.I))
    members = read("member-search-index.js")
    if members is not None:
        return classes, members.count(b'"l":')
    index = read("index-all.html")
    pages = [index] if index is not None else []
    folder = os.path.join(root, "index-files")
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                pages.append(f.read())
    return classes, sum(len(re.findall(rb"<dt>\s*<(?:span[^>]*>\s*<)?a [^>]*href=\"[^\"]*#", p, re.I))
                        for p in pages)


def zip_tree(root, jar):
    os.makedirs(os.path.dirname(jar), exist_ok=True)
    with zipfile.ZipFile(jar, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for folder, folders, names in os.walk(root, followlinks=False):
            folders.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                if os.path.isfile(path):  # links are followed; broken ones are left out
                    archive.write(path, os.path.relpath(path, root))


references = classes = members = 0
for package in packages:
    version = installed_version(package)
    if not version:
        continue
    roots = javadoc_roots(package_files(package))
    if package == "openjdk-17-doc":
        artifact, group = "jdk-api", "org.openjdk"
    else:
        artifact = re.sub(r"-java-doc$", "", package)
        artifact = re.sub(r"^lib", "", artifact)
        group = "org.debian." + re.split(r"[-.]", artifact)[0]
    for root in roots:
        name = artifact
        if len(roots) > 1:  # a package of several trees: each its own artifact
            name += "-" + re.sub(r"[^A-Za-z0-9.]+", "-", os.path.relpath(root, os.path.commonpath(roots))).strip("-")
        jar = os.path.join(repository, *group.split("."), name, version, f"{name}-{version}-javadoc.jar")
        zip_tree(root, jar)
        c, m = count(root)
        references += 1
        classes += c
        members += m
        print(f"{name} {version}: {c} classes, {m} members")

print(f"{references} references, {classes} classes, {members} members in {repository}")
PYTHON
