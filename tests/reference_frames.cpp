// The whole picture held: the show's frames at the reference times against tests/references.
#include "tests/references.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Renders the times at 640x480 into dir in two processes at once (each frame depends on its
// time alone); the output of any that failed.
std::string render(const std::vector<std::string> &times, const std::string &dir) {
  // Times are dealt out in turn so that both processes get a similar share: 1, 2, 3 become "1,3"
  // and "2".
  std::string lists[2];
  for (size_t i = 0; i < times.size(); i++)
    lists[i % 2] += (lists[i % 2].empty() ? "" : ",") + times[i];
  // Both processes are started before either is read, which is what makes them run side by side.
  FILE *runs[2];
  for (int k = 0; k < 2; k++) {
    std::string cmd = std::string(VELK_BINARY) + " --data " + VELK_DATA + " --size 640x480 --out " +
                      dir + " --render " + lists[k] + " 2>&1";
    runs[k] = popen(cmd.c_str(), "r");
  }
  std::string failed;
  for (FILE *p : runs) {
    std::string said;
    char buf[512];
    // The pipe is read to its end before pclose, which waits for the process: one blocked on a
    // full pipe would not exit.
    while (p && fgets(buf, sizeof buf, p))
      said += buf;
    // A failed popen counts as -1, which WIFEXITED rejects. The "(no output)" text keeps the
    // result non-empty, as the caller takes an empty string for success.
    int status = p ? pclose(p) : -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed += said.empty() ? "(no output)\n" : said;
  }
  return failed;
}

TEST(ReferenceFrames, EveryTimeMatchesItsReference) {
  std::string error;
  const std::vector<std::string> times = reference_times(VELK_REFERENCES, &error);
  ASSERT_FALSE(times.empty()) << error;
  const std::string renders = std::string(VELK_BUILD_DIR) + "/reference-frames";
  const std::string sheets = std::string(VELK_BUILD_DIR) + "/reference-failures";
  // Frames of an earlier run are removed first, so that they cannot stand in for ones this run did
  // not write.
  ASSERT_EQ(system(("rm -rf " + renders + " " + sheets + " && mkdir -p " + sheets).c_str()), 0);
  std::string failed = render(times, renders);
  ASSERT_TRUE(failed.empty()) << "velk --render failed:\n" << failed;

  std::string report;
  int differing = 0;
  FrameDifference worst;
  for (const std::string &t : times) {
    Picture frame, reference;
    // An unreadable picture fails the test by itself and is not counted in differing; the loop
    // goes on so that the other frames are still judged.
    if (!read_png_picture(renders + "/frame_" + t + ".png", &frame, &error)) {
      ADD_FAILURE() << error;
      continue;
    }
    // References are stored at half size, so the 640x480 frame becomes 320x240 before the two are
    // compared.
    const Picture half = halve_picture(frame);
    if (!read_jpeg_picture(reference_file(VELK_REFERENCES, t), &reference, &error)) {
      ADD_FAILURE() << "no reference for " << t << " (" << error
                    << "): scripts/update-references.sh makes it";
      continue;
    }
    const FrameDifference d = compare_with_reference(reference, half);
    // Taken before the limit is checked, so the summary covers passing frames too. The two maxima
    // may come from different frames.
    worst.share_over = std::max(worst.share_over, d.share_over);
    worst.mean = std::max(worst.mean, d.mean);
    if (!differs_from_reference(d))
      continue;
    differing++;
    const Picture diff = difference_picture(reference, half);
    const std::string sheet = sheets + "/frame_" + t + ".png";
    write_png_picture(sheet, side_by_side({&reference, &half, &diff}));
    char line[256];
    snprintf(line, sizeof line, "  %-6s %6.2f %% over %d levels, mean %.2f, largest %d: %s\n",
             t.c_str(), d.share_over, REFERENCE_LEVELS, d.mean, d.largest, sheet.c_str());
    report += line;
  }
  printf("%zu frames; the most differing: %.4f %% of pixels over %d levels, mean %.3f\n",
         times.size(), worst.share_over, REFERENCE_LEVELS, worst.mean);
  char limit[96];
  snprintf(limit, sizeof limit, "%g %% of pixels over %d levels", REFERENCE_SHARE,
           REFERENCE_LEVELS);
  EXPECT_EQ(differing, 0) << differing << " of " << times.size()
                          << " frames differ from their references by more than " << limit
                          << "; sheets of reference | new | difference (red: over):\n"
                          << report
                          << "If the change is meant, run scripts/update-references.sh, look at "
                             "its sheets and commit the new references with it.";
}

} // namespace
