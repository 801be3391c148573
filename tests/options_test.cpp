// The options as --help, the README and the manual page describe them, compared option by option:
// the argument's name, the range of its numbers and the modes it belongs to.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Modes = std::set<std::string>;

// What one text says of one option. Modes are named by the option that starts each form of the
// command line ("--no-dialog" for the show's own); with_modes are those of its "With A, B or C:"
// clauses, synopsis_modes the forms of the synopsis that list it.
struct Described {
  std::string argument; // "" for a flag
  Modes with_modes, synopsis_modes;
  std::string text; // its description, where the range is looked for
};
using Description = std::map<std::string, Described>;

std::string read_text(const std::string &path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string program_output(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p))
    out += buf;
  if (p)
    pclose(p);
  return out;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  return lines;
}

// The options of every "With A, B or C:" clause of a description.
Modes with_clauses(const std::string &text) {
  Modes modes;
  static const std::regex clause(R"([Ww]ith ((?:--[a-z-]+(?:, | or )?)+):)");
  static const std::regex option(R"(--[a-z-]+)");
  for (std::sregex_iterator c(text.begin(), text.end(), clause), end; c != end; ++c) {
    std::string list = (*c)[1];
    for (std::sregex_iterator o(list.begin(), list.end(), option); o != end; ++o)
      modes.insert(o->str());
  }
  return modes;
}

// The numbers' ranges a description gives: "0 to 36", "640x480 to 16384x16384".
std::set<std::string> ranges(const std::string &text) {
  std::set<std::string> found;
  static const std::regex range(R"(\b(\d[\dx.]*) to (\d[\dx.]*)\b)");
  for (std::sregex_iterator r(text.begin(), text.end(), range), end; r != end; ++r)
    found.insert(r->str());
  return found;
}

// One form of the command line, "velk [--size WxH] --render T[,T...] --out DIR": every option
// with the argument written after it, in the mode of the form's first option.
void read_synopsis_line(const std::string &line, Description *d) {
  static const std::regex option(R"((--[a-z][a-z-]*)(?: ([A-Z][^\s|]*))?)");
  std::string mode;
  for (std::sregex_iterator o(line.begin(), line.end(), option), end; o != end; ++o) {
    std::string name = (*o)[1], argument = (*o)[2];
    // The closing brackets of an optional part are not the argument's.
    while (!argument.empty() && argument.back() == ']' &&
           std::count(argument.begin(), argument.end(), ']') >
               std::count(argument.begin(), argument.end(), '['))
      argument.pop_back();
    if (mode.empty())
      mode = name;
    if (mode == "--help")
      return;
    Described &e = (*d)[name];
    e.argument = argument;
    e.synopsis_modes.insert(mode);
  }
}

Description from_help(const std::string &help) {
  Description d;
  std::string name;
  for (const std::string &line : lines_of(help)) {
    if (line.rfind("  --", 0) == 0) {
      size_t gap = line.find("  ", 2);
      std::string head = line.substr(2, gap == std::string::npos ? gap : gap - 2);
      std::stringstream words(head);
      std::string argument;
      words >> name >> argument;
      Described &e = d[name];
      if (!argument.empty() && argument.back() != ':')
        e.argument = argument;
      if (gap != std::string::npos)
        e.text = line.substr(line.find_first_not_of(' ', gap));
    } else if (!name.empty() && line.rfind("    ", 0) == 0) {
      d[name].text += " " + line.substr(line.find_first_not_of(' '));
    } else {
      name.clear();
    }
  }
  for (auto &[n, e] : d)
    e.with_modes = with_clauses(e.text);
  d.erase("--version");
  return d;
}

Description from_readme(const std::string &readme) {
  Description d;
  std::string section = readme.substr(readme.find("## Options"));
  section = section.substr(0, section.find("\n## ", 1));
  size_t open = section.find("```\n"), close = section.find("```\n", open + 4);
  std::string form;
  for (const std::string &line : lines_of(section.substr(open + 4, close - open - 4))) {
    if (line.rfind("velk", 0) == 0) {
      read_synopsis_line(form, &d);
      form = line;
    } else {
      form += " " + line;
    }
  }
  read_synopsis_line(form, &d);
  // The paragraph on each option is the list item that names it in backticks first.
  std::vector<std::string> items;
  for (const std::string &line : lines_of(section.substr(close))) {
    if (line.rfind("- ", 0) == 0)
      items.push_back(line);
    else if (!items.empty() && line.rfind("  ", 0) == 0)
      items.back() += " " + line.substr(2);
  }
  for (auto &[name, e] : d)
    for (const std::string &item : items)
      if (item.find("`" + name + "`") != std::string::npos ||
          item.find("`" + name + " ") != std::string::npos)
        e.text += item + " ";
  return d;
}

// A line of roff as it reads: the font macros' words joined (alternating ones without spaces),
// escapes resolved; "" for other requests.
std::string roff_text(const std::string &line) {
  std::string text = line;
  if (!line.empty() && line[0] == '.') {
    std::string macro = line.substr(1, line.find(' ') - 1);
    if (macro != "B" && macro != "I" && macro != "BR" && macro != "RB" && macro != "BI" &&
        macro != "IB" && macro != "IR" && macro != "RI")
      return "";
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (size_t i = macro.size() + 1; i <= line.size(); i++) {
      char c = i < line.size() ? line[i] : ' ';
      if (c == '"') {
        quoted = !quoted;
        any = true;
      } else if (c == ' ' && !quoted) {
        if (any || !word.empty())
          words.push_back(word);
        word.clear();
        any = false;
      } else {
        word += c;
      }
    }
    text.clear();
    for (const std::string &w : words)
      text += (macro.size() == 1 && !text.empty() ? " " : "") + w;
  }
  const std::pair<const char *, const char *> escapes[] = {
      {"\\-", "-"}, {"\\fB", ""},   {"\\fI", ""},    {"\\fR", ""},   {"\\fP", ""},
      {"\\&", ""},  {"\\(mu", "x"}, {"\\(lq", "\""}, {"\\(rq", "\""}};
  for (const auto &[from, to] : escapes)
    for (size_t at; (at = text.find(from)) != std::string::npos;)
      text.replace(at, strlen(from), to);
  return text;
}

Description from_manual(const std::string &page) {
  Description d;
  std::vector<std::string> lines = lines_of(page);
  std::string section, form, *body = nullptr;
  std::string option;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string &line = lines[i];
    if (line.rfind(".SH ", 0) == 0) {
      if (section == "SYNOPSIS")
        read_synopsis_line(form, &d);
      section = line.substr(4);
      body = nullptr;
      continue;
    }
    if (section == "SYNOPSIS") {
      if (line == ".br") {
        read_synopsis_line(form, &d);
        form.clear();
      } else {
        form += " " + roff_text(line);
      }
    } else if (section == "OPTIONS") {
      if (line == ".TP" && i + 1 < lines.size()) {
        std::string head = roff_text(lines[++i]);
        std::stringstream words(head);
        std::string argument;
        words >> option >> argument;
        d[option].argument = argument;
        body = &d[option].text;
      } else if (line.rfind(".PP", 0) == 0) {
        body = nullptr;
      } else if (body) {
        *body += (body->empty() ? "" : " ") + roff_text(line);
      }
    }
  }
  for (auto &[n, e] : d)
    e.with_modes = with_clauses(e.text);
  d.erase("--help");
  d.erase("--version");
  return d;
}

// The manual page's synopsis and its list of options are read into one description; the list's
// argument names are compared with the synopsis's on their own.
TEST(Options, HelpReadmeAndManualPageAgree) {
  Description help = from_help(program_output(VELK_BINARY " --help"));
  Description readme = from_readme(read_text(VELK_SOURCE_DIR "/README.md"));
  std::string page = read_text(VELK_SOURCE_DIR "/packaging/velk.6");
  Description manual = from_manual(page);
  Description manual_synopsis = from_manual(page.substr(0, page.find(".SH OPTIONS")));
  ASSERT_GT(help.size(), 15u);
  for (const auto &[name, h] : help) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(readme.count(name)) << "not in the README's synopsis";
    ASSERT_TRUE(manual.count(name)) << "not in the manual page's options";
    ASSERT_TRUE(manual_synopsis.count(name)) << "not in the manual page's synopsis";
    const Described &r = readme.at(name), &m = manual.at(name), &s = manual_synopsis.at(name);
    EXPECT_EQ(h.argument, r.argument) << "--help and the README name the argument differently";
    EXPECT_EQ(h.argument, m.argument) << "--help and the manual's options differ";
    EXPECT_EQ(h.argument, s.argument) << "--help and the manual's synopsis differ";
    EXPECT_EQ(r.synopsis_modes, s.synopsis_modes) << "the two synopses put it in other forms";
    EXPECT_EQ(h.with_modes, m.with_modes) << "--help: " << h.text << "\nmanual: " << m.text;
    if (!h.with_modes.empty()) {
      EXPECT_EQ(h.with_modes, r.synopsis_modes) << "--help: " << h.text;
    }
    for (const std::string &range : ranges(h.text)) {
      EXPECT_NE(m.text.find(range), std::string::npos) << range << " not in: " << m.text;
      EXPECT_NE(r.text.find(range), std::string::npos) << range << " not in: " << r.text;
    }
  }
  for (const Description *d : {&readme, &manual, &manual_synopsis})
    for (const auto &[name, e] : *d)
      EXPECT_TRUE(help.count(name)) << name << " is described but not in --help";
}

// Every exit status of the manual page is in the README too.
TEST(Options, ExitStatusesInBothTexts) {
  std::string page = read_text(VELK_SOURCE_DIR "/packaging/velk.6");
  std::string readme = read_text(VELK_SOURCE_DIR "/README.md");
  std::string statuses = page.substr(page.find(".SH EXIT STATUS"));
  statuses = statuses.substr(0, statuses.find(".SH ", 4));
  std::regex status(R"(\.TP\n\.B (\d+)\n)");
  int seen = 0;
  for (std::sregex_iterator s(statuses.begin(), statuses.end(), status), end; s != end; ++s) {
    seen++;
    EXPECT_NE(readme.find("status " + (*s)[1].str()), std::string::npos) << (*s)[1];
  }
  EXPECT_GE(seen, 4);
}

} // namespace
