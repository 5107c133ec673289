// The CSV reader on one large field: a field made wholly of doubled quotes
// (or of quoted line breaks) against a plain field of the same size, read
// in the same run. Each read runs in a child process of its own, so that
// its peak memory is its own; prints for every size the times, the ratio
// (mended field / plain field) and each read's peak memory as a multiple of
// the file's size; then a file of that size made of ordinary rows (quoted
// fields with doubled quotes and line breaks among plain ones), whose
// read must take memory of a row, not of the file.
//
//   csv_reader_bench [MiB ...]     (default 1 4 16)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "framework/files/file_paths.h"
#include "framework/formats/csv_file.h"
#include "framework/formats/local_encoding.h"
#include "store/objects/locale.h"

namespace {

using bench::Check;

struct Run {
  double seconds = 0;
  double peak_mib = 0;
};

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Reads every row of the stored file in a child; its time and the peak
// memory it added to what it had before the read.
Run ReadInChild(const std::string& instance, const std::string& name) {
  int pipe_fds[2];
  Check(pipe(pipe_fds) == 0, "pipe");
  pid_t child = fork();
  Check(child >= 0, "fork");
  if (child == 0) {
    close(pipe_fds[0]);
    CFilePaths paths;
    paths.SetProgramDirectory(instance);
    CCSVFile reader(paths);
    reader.SetFileName("upload/" + name);
    const long before = PeakKiB();
    int64_t units = 0;
    double seconds = bench::Seconds([&] {
      Check(reader.Open(), "open");
      while (reader.HasNextRow()) {
        CArgList& fields = reader.NextRow().GetFields();
        int32_t position = 0;
        for (int32_t i = 0; i < fields.GetCount(); ++i) {
          units += CArgList::NextArg(fields, position).GetLength();
        }
      }
    });
    Check(units > 0, "the field was read");
    Run run{seconds, static_cast<double>(PeakKiB() - before) / 1024.0};
    (void)!write(pipe_fds[1], &run, sizeof run);
    _exit(0);
  }
  close(pipe_fds[1]);
  Run run;
  const bool got = read(pipe_fds[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Check(got && WIFEXITED(status) && WEXITSTATUS(status) == 0, "the reading child");
  return run;
}

void Write(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(),
        "write the file");
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunReportingFailure("csv_reader_bench", [&] {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1, 4, 16};
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    bench::ScratchDirectory scratch("", "csv_reader_bench");
    Check(scratch.ok(), "scratch directory");
    const std::string instance = scratch.path();
    std::filesystem::create_directories(instance + "/qrv4v2/file/upload");
    for (int mib : sizes) {
      Check(mib > 0, "a size in MiB");
      const size_t bytes = static_cast<size_t>(mib) * 1024 * 1024;
      Write(instance + "/qrv4v2/file/upload/plain.csv", "\"" + std::string(bytes, 'x') + "\"\r\n");
      std::string quotes = "\"";
      std::string breaks = "\"";
      quotes.reserve(bytes + 4);
      breaks.reserve(bytes + 4);
      while (quotes.size() < bytes) {
        quotes += "\"\"";
        breaks += "\r\n";
      }
      Write(instance + "/qrv4v2/file/upload/quotes.csv", quotes + "\"\r\n");
      Write(instance + "/qrv4v2/file/upload/breaks.csv", breaks + "\"\r\n");
      const Run plain = ReadInChild(instance, "plain.csv");
      const Run doubled = ReadInChild(instance, "quotes.csv");
      const Run broken = ReadInChild(instance, "breaks.csv");
      std::printf(
          "%4d MiB field  plain %.3f s  doubled quotes %.3f s (ratio %.2f)  line breaks %.3f s "
          "(ratio %.2f)  peak memory x file: plain %.1f, quotes %.1f, breaks %.1f\n",
          mib, plain.seconds, doubled.seconds, doubled.seconds / plain.seconds, broken.seconds,
          broken.seconds / plain.seconds, plain.peak_mib / mib, doubled.peak_mib / mib,
          broken.peak_mib / mib);
      std::string rows;
      rows.reserve(bytes + 256);
      for (int n = 0; rows.size() < bytes; ++n) {
        rows += std::to_string(n) + ",\"Name \"\"" + std::to_string(n) +
                "\"\"\",\"line one\r\nline two\",plain text of the row,x@example.org\r\n";
      }
      Write(instance + "/qrv4v2/file/upload/rows.csv", rows);
      const Run many = ReadInChild(instance, "rows.csv");
      std::printf("%4d MiB of rows  %.3f s  peak memory %.1f MiB\n", mib, many.seconds,
                  many.peak_mib);
    }
  });
}
