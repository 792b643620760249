// clip3d: codes whole clips (any length, any size, colour) with the lossy_gray library. This file
// picks the command and turns failures into messages and exit statuses: 0 done, 1 failed, 2 usage.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "clip_error.h"
#include "lossy_gray/codec.h"
#include "lossy_gray/lossy_gray.h"
#include "commands.h"
#include "interrupt_cleanup.h"
#include "memory_reuse.h"

namespace {

// The program's version is the library's it was built with.
const char version_text[] = "clip3d %s (writes clip file version 3; reads clip file version 1, 2 and 3)\n";

// Printed with fputs, not as a printf format, so the percent signs in patterns such as
// frame%03d.png stand as they are; through printf they would be taken as conversions. The exit
// statuses told here repeat what main returns, so a change to one needs the same change to the
// other.
const char help_text[] =
    "usage: clip3d COMMAND ARGUMENTS [OPTIONS]\n"
    "\n"
    "  encode IN OUT --rate R    code frames into a clip file; IN is a Y4M file or '-' (standard input),\n"
    "                            a video file (mp4, mkv, avi, mov, webm, ...), a picture sequence as a\n"
    "                            pattern (frame%03d.pgm, frame%03d.png), or the keyword of raster frames\n"
    "                            KEYWORD001, KEYWORD002, ... (--first N: the first number)\n"
    "         --fps N/D          frame rate of inputs that carry none (pictures; default 25)\n"
    "         --fps-mode M       a video file's frames: cfr (default) those 'ffmpeg -i IN out.y4m'\n"
    "                            gives, repeated or dropped by their timestamps to a constant rate;\n"
    "                            passthrough: every decoded frame once, its timestamp kept in the clip\n"
    "         --psnr DB          the fewest bytes whose PSNR of the mean all-plane MSE (FFmpeg's\n"
    "                            'average') reaches DB over the clip (--rate: the ceiling, default 8)\n"
    "         --psnr-per-group   ... over every group; --psnr-min-frame: every frame's own PSNR\n"
    "         --best-effort      keep a clip whose ceiling does not reach DB (else: status 1)\n"
    "         --smoothing S      0 to 7, as enc3d takes it\n"
    "         --groups A-B       code groups A to B only (A-: to the end) into a part for 'join'\n"
    "         --clip-version V   3 (default: written as the groups are coded, each group's planes\n"
    "                            in layers, so that a read at any rate takes a prefix of it), 2\n"
    "                            (likewise, plane after plane) or 1 (written whole at the end)\n"
    "         --allocation A     shared (default: planes' bytes split by distortion) or uniform\n"
    "  decode IN OUT [--rate R]  decode to Y4M (OUT ending in .y4m, or '-' for standard output), to FFV1\n"
    "                            video (.mkv, .avi; lossless), to PNG pictures (frame%03d.png) or to a PGM\n"
    "                            sequence (any other name with %d; a colour clip writes its luma there)\n"
    "         --rate R           (default, or above the coded rate: everything the clip holds)\n"
    "         --partial          a clip cut short or damaged: every frame its bytes allow; a group\n"
    "                            that cannot be decoded is filled in (--fill repeat: the frame before\n"
    "                            it, the default; --fill flat: mid-grey), so later frames keep their time\n"
    "         --scale N          1/N of the width and height (N = 2, 4 or 8), from the low bands alone\n"
    "         --frame-step K     every K-th frame (K = 2, 4 or 8): 1/K of the frame rate, likewise\n"
    "  cut IN OUT --rate R       lower the rate of a clip file without decoding it\n"
    "  info IN                   frames, size, groups, bytes and rate per group and plane, its layers,\n"
    "                            and the dec3d command that decodes an extracted stream\n"
    "         --rate R           also the bytes of each group a read at R takes\n"
    "  test IN                   check every checksum and report each group (status 1 if any fails)\n"
    "  extract IN N OUT          group N (from 1) as the file enc3d writes (--plane Y|U|V, default Y)\n"
    "  join PART... OUT          put parts made with --groups together into one clip file\n"
    "  report IN --rates R1,R2,...  rate-distortion table from one encode at the top rate, each rate\n"
    "                            read from it beside a fresh encode at that rate; colour: the gain\n"
    "                            over the uniform rule, each group's byte shares and PSNRs\n"
    "         --log-rates TOP    13 rates from TOP/64 to TOP, evenly on a log scale (--rate-count N)\n"
    "         --no-fresh         no fresh encodes (quicker); --clip-version V: the one file's version\n"
    "         --csv F --json F --plot F.png   also write the table as CSV, JSON, and a PNG plot\n"
    "         --plot-optional    report without the plot when it cannot be drawn (else that fails)\n"
    "         --fps-mode M       a video file's frames, as encode takes them\n"
    "\n"
    "Common options: --threads N (default: all cores; the output is the same for any N), --force\n"
    "(overwrite an existing output), --quiet (errors alone: no progress line, notes or summary),\n"
    "--verbose (FFmpeg's own log as well), --max-samples N (decode: refuse streams declaring more\n"
    "than N samples per group), --help, --version.\n"
    "A clip IN or OUT of '-' is standard input or output. decode, info, test and cut also read a clip IN\n"
    "from an http(s) URL, fetching only the byte ranges they need.\n"
    "Rates are bits per luma pixel. Exit status: 0 done, 1 failed, 2 bad command line, 130 / 143\n"
    "interrupted by SIGINT / SIGTERM (unfinished outputs are removed).\n";

// One row of the command table: the word typed after clip3d and the function that carries it out.
struct Command {
  const char *name;
  // Gets the words after the command's name. What it returns becomes the exit status of the
  // process; the exceptions it throws are turned into a message and a status by main.
  int (*run)(const clip3d::Words &);
};

// main searches this from the top and compares whole words, so "enc" does not find "encode". A new
// command takes one row here and its lines in help_text.
const Command commands[] = {{"encode", clip3d::Run_Encode}, {"decode", clip3d::Run_Decode},
                            {"cut", clip3d::Run_Cut},       {"info", clip3d::Run_Info},
                            {"extract", clip3d::Run_Extract}, {"join", clip3d::Run_Join},
                            {"report", clip3d::Run_Report}, {"test", clip3d::Run_Test}};

// Prints the message and returns status 1, so that each handler in main can report and leave in
// one statement. The message goes to standard error because standard output may be carrying the
// clip or the frames.
int Fail(const std::string &message) {
  std::fprintf(stderr, "clip3d: %s\n", message.c_str());
  return 1;
}

} // namespace

// Sets up the process, answers --help and --version, then hands the remaining words to one
// command. The failures caught below end as one message on standard error and a status.
int main(int argc, char **argv) {
  // Must come before a command can create a temporary file: until the handlers are in place, a
  // signal ends the process by its default action and such a file would stay behind.
  clip3d::Remove_Temporaries_On_Interrupt();
  // Done before the commands allocate their large buffers, since the settings steer the
  // allocations that follow.
  clip3d::Keep_Freed_Memory();
  const clip3d::Words words(argv + 1, argv + argc);
  // Looks through all the words before a command is picked, so "clip3d encode --help" prints the
  // help and encode never starts.
  for (const std::string &w : words) {
    // Words after "--" are not searched: in "clip3d info -- --help" the last word is left for the
    // command to deal with. The "--" itself stays in the list and is passed on too.
    if (w == "--") break;
    if (w == "--help" || w == "-h") {
      std::fputs(help_text, stdout);
      return 0;
    }
    if (w == "--version") {
      // version_text is a printf format with a single %s, filled by the library's version string.
      std::printf(version_text, lg_version_string());
      return 0;
    }
  }
  // Handlers are tried from the top, so a Usage_Error gives status 2 however its type is related
  // to Clip_Error; moving it lower could change that.
  try {
    // Has to precede the loop, because words[0] does not exist in an empty list.
    if (words.empty()) throw clip3d::Usage_Error("no command given");
    // The command gets a new list without its own name: "clip3d cut a b --rate 1" calls Run_Cut
    // with a, b, --rate and 1.
    for (const Command &c : commands)
      if (words[0] == c.name) return c.run(clip3d::Words(words.begin() + 1, words.end()));
    // Thrown rather than printed here, so that a mistyped command gets the same hint and status 2
    // as other usage errors.
    throw clip3d::Usage_Error("unknown command '" + words[0] + "'");
  } catch (const clip3d::Usage_Error &e) {
    std::fprintf(stderr, "clip3d: %s\nTry 'clip3d --help'.\n", e.what());
    return 2;
  } catch (const clip3d::Clip_Error &e) {
    return Fail(e.what());
  } catch (const lossy_gray::Error &e) {
    return Fail(e.what());
  } catch (const std::bad_alloc &) {
    // An allocation that fails inside a command ends here with status 1 instead of terminating the
    // program.
    return Fail("out of memory");
  }
}
