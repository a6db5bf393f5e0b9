-- A crowd of screens asking for /results.json, each every POLL_MS
-- milliseconds with the entity tag of the results it has, as the board's
-- pages do:
--   wrk -c N -t T -d D --timeout 5s -s board_poll.lua URL -- POLL_MS
-- A thread's connections share one script state, so the thread counts its
-- full answers instead: after the results change, its first C requests go
-- without the tag (one full answer per connection), the rest with it.
-- Each full answer of new results is timed against the "updated" time in
-- it: the slowest is when the last screen had the run's results.
local ffi = require("ffi")
ffi.cdef [[
  typedef struct { long tv_sec; long tv_usec; } timeval;
  int gettimeofday(timeval *tv, void *tz);
  typedef long time_t;
  typedef struct { int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst; long tm_gmtoff; const char *tm_zone; } tm;
  time_t timegm(tm *t);
]]
local timeval = ffi.new("timeval")
local function now()
  ffi.C.gettimeofday(timeval, nil)
  return tonumber(timeval.tv_sec) + tonumber(timeval.tv_usec) / 1e6
end

-- "2026-12-17T09:22:38+01:00" or "...Z" as seconds since the epoch.
local function isoSeconds(text)
  local y, mo, d, h, mi, s, rest = text:match("^(%d+)-(%d+)-(%d+)T(%d+):(%d+):(%d+)(.*)$")
  if not y then return nil end
  local t = ffi.new("tm")
  t.tm_year, t.tm_mon, t.tm_mday = tonumber(y) - 1900, tonumber(mo) - 1, tonumber(d)
  t.tm_hour, t.tm_min, t.tm_sec = tonumber(h), tonumber(mi), tonumber(s)
  local seconds = tonumber(ffi.C.timegm(t))
  local sign, oh, om = rest:match("([+-])(%d+):(%d+)")
  if sign then
    local offset = tonumber(oh) * 3600 + tonumber(om) * 60
    seconds = sign == "+" and seconds - offset or seconds + offset
  end
  return seconds
end

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

local pollMs, connections
local tag, fullAnswers = nil, 0
worstLagSeconds, fullCount, notModified, otherStatus = 0, 0, 0, 0

function init(args)
  pollMs = tonumber(args[1] or "5000")
  connections = tonumber(args[2] or "1")
end

function delay()
  -- Spread over the interval, as screens started at different moments are.
  return math.random(math.floor(pollMs * 0.9), math.floor(pollMs * 1.1))
end

function request()
  local headers = {}
  if tag and fullAnswers >= connections then headers["If-None-Match"] = tag end
  return wrk.format("GET", "/results.json", headers)
end

function response(status, headers, body)
  if status == 304 then
    notModified = notModified + 1
    return
  end
  if status ~= 200 then
    otherStatus = otherStatus + 1
    return
  end
  fullCount = fullCount + 1
  local newTag = headers["ETag"]
  if newTag ~= tag then
    tag, fullAnswers = newTag, 0
  end
  fullAnswers = fullAnswers + 1
  local updated = isoSeconds(body:match('"updated":"([^"]+)"') or "")
  -- The first answers before any run, or any after a restart, say nothing.
  if updated then
    local lag = now() - updated
    if lag > worstLagSeconds and lag < 600 then worstLagSeconds = lag end
  end
end

function done(summary, latency, requests)
  local worst, full, unchanged, other = 0, 0, 0, 0
  for _, thread in ipairs(threads) do
    worst = math.max(worst, thread:get("worstLagSeconds"))
    full = full + thread:get("fullCount")
    unchanged = unchanged + thread:get("notModified")
    other = other + thread:get("otherStatus")
  end
  local e = summary.errors
  io.write(string.format(
    '{"requests": %d, "full": %d, "notModified": %d, "otherStatus": %d, ' ..
    '"errors": {"connect": %d, "read": %d, "write": %d, "status": %d, "timeout": %d}, ' ..
    '"p50Ms": %.2f, "p99Ms": %.2f, "maxMs": %.2f, "worstResultsLagS": %.2f}\n',
    summary.requests, full, unchanged, other, e.connect, e.read, e.write, e.status, e.timeout,
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000, worst))
end
