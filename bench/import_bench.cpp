// kvirl-import-bench: the whole conversion of a large model against
// assimp's own load of the same file, and the peak memory of each.
//
//   kvirl-import-bench [--triangles N] [--repetitions K]
//
// It writes a torus of about N triangles (default 1,000,000) as binary STL
// and as binary PLY into a temporary directory. Each measurement runs in a
// child process of its own, so its peak resident memory (from wait4) is
// its own:
//   - assimp alone: the file read and post-processed exactly as the
//     converter asks (triangulate, join identical vertices);
//   - the conversion: convert_model, as kvirl-import runs it, which times
//     assimp's part within the same run; our part is the rest.
// The fastest of K repetitions (default 3) is reported. Target: our part
// at most as long as assimp's load.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/import/convert.h"
#include "tools/import/model_load.h"

namespace {

struct Torus {
    int around, across;  // quads around the ring and across the tube
    size_t triangles() const { return size_t(2) * size_t(around) * size_t(across); }
    void point(int i, int j, float p[3]) const {
        double u = 2 * M_PI * (i % around) / around, v = 2 * M_PI * (j % across) / across;
        p[0] = float((3 + std::cos(v)) * std::cos(u));
        p[1] = float((3 + std::cos(v)) * std::sin(u));
        p[2] = float(std::sin(v));
    }
};

bool write_stl(const std::string& path, const Torus& t) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    char header[80] = "kvirl-import-bench torus";
    std::fwrite(header, 1, 80, f);
    uint32_t count = uint32_t(t.triangles());
    std::fwrite(&count, 4, 1, f);
    for (int i = 0; i < t.around; ++i)
        for (int j = 0; j < t.across; ++j) {
            float c[4][3];
            t.point(i, j, c[0]);
            t.point(i + 1, j, c[1]);
            t.point(i + 1, j + 1, c[2]);
            t.point(i, j + 1, c[3]);
            const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& tri : tris) {
                unsigned char record[50] = {};  // normal (left 0), three corners, attribute
                for (int k = 0; k < 3; ++k) std::memcpy(record + 12 + 12 * k, c[tri[k]], 12);
                std::fwrite(record, 1, 50, f);
            }
        }
    return std::fclose(f) == 0;
}

bool write_ply(const std::string& path, const Torus& t) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const size_t vertices = size_t(t.around) * size_t(t.across);
    std::fprintf(f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %zu\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %zu\nproperty list uchar int vertex_indices\nend_header\n",
                 vertices, t.triangles());
    for (int i = 0; i < t.around; ++i)
        for (int j = 0; j < t.across; ++j) {
            float p[3];
            t.point(i, j, p);
            std::fwrite(p, 4, 3, f);
        }
    auto index = [&](int i, int j) { return int32_t((i % t.around) * t.across + (j % t.across)); };
    for (int i = 0; i < t.around; ++i)
        for (int j = 0; j < t.across; ++j) {
            const int32_t q[4] = {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j + 1)};
            const int32_t tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
            for (const auto& tri : tris) {
                unsigned char n = 3;
                std::fwrite(&n, 1, 1, f);
                std::fwrite(tri, 4, 3, f);
            }
        }
    return std::fclose(f) == 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Measure {
    bool ok = false;
    double values[8] = {};  // what the child reports
    long peak_kb = 0;       // its peak resident memory
};

// Runs body in a child process; body fills up to eight numbers.
template <typename Body>
Measure in_child(Body body) {
    Measure m;
    int fds[2];
    if (pipe(fds) != 0) return m;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double values[8] = {};
        bool ok = body(values);
        ssize_t written = write(fds[1], values, sizeof values);
        _exit(ok && written == ssize_t(sizeof values) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], m.values, sizeof m.values);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    m.ok = got == ssize_t(sizeof m.values) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m.peak_kb = usage.ru_maxrss;
    return m;
}

// assimp alone, as model_load reads: without post-processing, then the
// converter's steps.
Measure assimp_alone(const std::string& path) {
    return in_child([&](double* v) {
        auto start = std::chrono::steady_clock::now();
        Assimp::Importer importer;
        importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
        const aiScene* scene = importer.ReadFile(path, 0);
        if (scene) scene = importer.ApplyPostProcessing(import_read_flags());
        v[0] = seconds_since(start);
        return scene != nullptr;
    });
}

Measure conversion(const std::string& path) {
    return in_child([&](double* v) {
        ImportOptions options;
        options.model = path;
        std::string figure, error;
        ConversionReport report;
        if (!convert_model(options, figure, report, error)) {
            std::fprintf(stderr, "kvirl-import-bench: %s\n", error.c_str());
            return false;
        }
        v[0] = report.total_seconds;
        v[1] = report.load.read_seconds;
        v[2] = double(report.records);
        v[3] = double(report.edges);
        v[4] = double(report.strokes);
        v[5] = double(report.selection.triangles_used);
        v[6] = double(report.selection.passes);
        return true;
    });
}

// The temporary files, removed at the end and on the usual signals.
char cleanup_paths[3][4096];

void remove_files() {
    for (int i = 0; i < 2; ++i)
        if (cleanup_paths[i][0]) unlink(cleanup_paths[i]);
    if (cleanup_paths[2][0]) rmdir(cleanup_paths[2]);
}

void remove_and_reraise(int sig) {
    remove_files();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool parse_count(const char* text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || !end || *end || end == text || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    long triangles = 1000000, repetitions = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool ok = false;
        if (a == "--triangles" && i + 1 < argc) ok = parse_count(argv[++i], 1000, 20000000, triangles);
        else if (a == "--repetitions" && i + 1 < argc) ok = parse_count(argv[++i], 1, 100, repetitions);
        if (!ok) {
            std::fprintf(stderr, "usage: kvirl-import-bench [--triangles N] [--repetitions K]\n");
            return 2;
        }
    }
    // A torus twice as long around as across: 2 * 2a * a triangles.
    int across = std::max(4, int(std::lround(std::sqrt(double(triangles) / 4))));
    Torus torus{2 * across, across};

    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvirl-import-bench-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::perror("kvirl-import-bench: mkdtemp");
        return 1;
    }
    const std::string dir = name.data(), stl = dir + "/torus.stl", ply = dir + "/torus.ply";
    std::snprintf(cleanup_paths[0], sizeof cleanup_paths[0], "%s", stl.c_str());
    std::snprintf(cleanup_paths[1], sizeof cleanup_paths[1], "%s", ply.c_str());
    std::snprintf(cleanup_paths[2], sizeof cleanup_paths[2], "%s", dir.c_str());
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, remove_and_reraise);
    if (!write_stl(stl, torus) || !write_ply(ply, torus)) {
        std::fprintf(stderr, "kvirl-import-bench: cannot write the models in %s\n", dir.c_str());
        remove_files();
        return 1;
    }

    std::printf("kvirl-import-bench: a torus of %zu triangles (%d x %d quads), the fastest of %ld runs\n\n",
                torus.triangles(), torus.around, torus.across, repetitions);
    std::printf("| file | assimp alone | conversion | of it assimp | our part | ours / assimp (<= 1) | peak memory: assimp alone | peak memory: conversion | records | edges | moves |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    bool all_ok = true;
    for (const std::string& path : {stl, ply}) {
        Measure best_alone, best_conversion;
        for (long r = 0; r < repetitions; ++r) {
            Measure a = assimp_alone(path), c = conversion(path);
            if (!a.ok || !c.ok) {
                all_ok = false;
                break;
            }
            if (!best_alone.ok || a.values[0] < best_alone.values[0]) best_alone = a;
            if (!best_conversion.ok || c.values[0] < best_conversion.values[0]) best_conversion = c;
        }
        if (!best_alone.ok || !best_conversion.ok) {
            std::printf("| %s | failed | | | | | | | | | |\n", path.substr(dir.size() + 1).c_str());
            continue;
        }
        const double total = best_conversion.values[0], read = best_conversion.values[1], ours = total - read;
        std::printf("| %s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f %s | %.0f MB | %.0f MB | %.0f | %.0f | %.0f |\n",
                    path.substr(dir.size() + 1).c_str(), best_alone.values[0], total, read, ours, ours / read,
                    ours <= read ? "met" : "MISSED", best_alone.peak_kb / 1024.0, best_conversion.peak_kb / 1024.0,
                    best_conversion.values[2], best_conversion.values[3], best_conversion.values[4]);
    }
    remove_files();
    return all_ok ? 0 : 1;
}
