#include "results/cycle_csv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/number_text.h"

namespace pm::results {

std::string cycleCsvRows(const CycleSeries& s) { return cycleCsvRows(s, 0, s.count()); }

std::string repetitionCsv(const RepetitionSeries& r) {
  std::string out = "repetition,mean,min,max,unit\n";
  for (const RepetitionPoint& p : r.points) {
    out += core::generalText(static_cast<int64_t>(p.repeat));
    out += ',' + core::generalText(p.mean) + ',' + core::generalText(p.min) + ',' +
           core::generalText(p.max) + ',' + r.unit + '\n';
  }
  return out;
}

std::string cycleCsvRows(const CycleSeries& s, int32_t first, int32_t end) {
  std::string out;
  first = std::max(first, int32_t{0});
  end = std::min(end, s.count());
  if (first >= end) return out;
  out.reserve(static_cast<size_t>(end - first) * 64);
  const std::string channel = core::generalText(static_cast<int64_t>(s.channel + 1)) + ",";
  const std::string unit = "," + s.unit + ",";
  for (int32_t k = first; k < end; ++k) {
    const size_t i = static_cast<size_t>(k);
    out += channel;
    out += core::generalText(static_cast<int64_t>(k + 1));
    out += ',';
    out += core::generalText(static_cast<int64_t>(s.edges[i]));
    out += ',';
    out += core::generalText(s.timeOf(k));
    out += ',';
    out += s.singlePrecision ? core::generalText(static_cast<float>(s.values[i]))
                             : core::generalText(s.values[i]);
    out += unit;
    out += i < s.outOfLimits.size() && s.outOfLimits[i] ? '1' : '0';
    out += '\n';
  }
  return out;
}

CycleCsvFile::~CycleCsvFile() {
  if (f_) {
    std::fclose(f_);
    ::unlink(tmp_.c_str());
  }
}

bool CycleCsvFile::fail(const std::string& what) {
  if (error_.empty()) error_ = what + ": " + std::strerror(errno);
  if (f_) {
    std::fclose(f_);
    f_ = nullptr;
    ::unlink(tmp_.c_str());
  }
  return false;
}

bool CycleCsvFile::open(const std::string& path) {
  path_ = path;
  tmp_ = path + ".XXXXXX";
  error_.clear();
  const int fd = ::mkstemp(tmp_.data());
  if (fd < 0) return fail("cannot create a file beside " + path);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  f_ = ::fdopen(fd, "w");
  if (!f_) {
    ::close(fd);
    ::unlink(tmp_.c_str());
    return fail("cannot write " + tmp_);
  }
  return write(std::string(kCycleCsvHeader) + "\n");
}

bool CycleCsvFile::write(const std::string& text) {
  if (!f_) return false;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) return fail("cannot write " + path_);
  return true;
}

bool CycleCsvFile::append(const CycleSeries& s) { return write(cycleCsvRows(s)); }

bool CycleCsvFile::append(const CycleSource& source) {
  ++analyses_;
  if (!source.available()) return f_ != nullptr;
  for (int ch = 0; ch < core::kChannels; ++ch) {
    source.cycles(ch, scratch_);
    if (!append(scratch_)) return false;
  }
  return true;
}

bool CycleCsvFile::commit() {
  if (!f_) return false;
  std::FILE* f = f_;
  f_ = nullptr;
  const bool flushed = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  if (std::fclose(f) != 0 || !flushed) {
    if (error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    ::unlink(tmp_.c_str());
    return false;
  }
  if (std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    error_ = "cannot replace " + path_ + ": " + std::strerror(errno);
    ::unlink(tmp_.c_str());
    return false;
  }
  return true;
}

}  // namespace pm::results
