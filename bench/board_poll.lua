-- A crowd of screens asking for /results.json, each every POLL_MS
-- milliseconds with the entity tag of the results it has, as the board's
-- pages do:
--   wrk -c N -t T -d D --timeout 5s -s board_poll.lua URL -- POLL_MS
-- A thread's connections share one script state, so the thread counts its
-- full answers instead: after the results change, its first C requests go
-- without the tag (one full answer per connection), the rest with it.
-- Each full answer of new results is timed against its Last-Modified time,
-- the end of the run (to the second, so up to a second too long): the
-- slowest is when the last screen had the run's results.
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

-- "Thu, 17 Dec 2026 09:22:38 GMT" as seconds since the epoch.
local months = { Jan = 0, Feb = 1, Mar = 2, Apr = 3, May = 4, Jun = 5,
                 Jul = 6, Aug = 7, Sep = 8, Oct = 9, Nov = 10, Dec = 11 }
function httpDateSeconds(text)
  local d, mon, y, h, mi, s = text:match("^%a+, (%d+) (%a+) (%d+) (%d+):(%d+):(%d+) GMT$")
  if not d or not months[mon] then return nil end
  local t = ffi.new("tm")
  t.tm_year, t.tm_mon, t.tm_mday = tonumber(y) - 1900, months[mon], tonumber(d)
  t.tm_hour, t.tm_min, t.tm_sec = tonumber(h), tonumber(mi), tonumber(s)
  return tonumber(ffi.C.timegm(t))
end

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

local pollMs, connections
local tag, fullAnswers = nil, 0
worstLagSeconds, fullCount, notModified, otherStatus = 0, 0, 0, 0
local firstTag = nil

function init(args)
  pollMs = tonumber(args[1] or "5000")
  connections = tonumber(args[2] or "1")
end

local started = 0
function delay()
  -- Screens are switched on at different moments: the first requests
  -- spread over a whole interval, the later ones keep their pace.
  if started < connections then
    started = started + 1
    return math.random(0, pollMs)
  end
  return math.random(math.floor(pollMs * 0.9), math.floor(pollMs * 1.1))
end

function request()
  local headers = { ["Accept-Encoding"] = "gzip, deflate" }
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
    firstTag = firstTag or newTag
    tag, fullAnswers = newTag, 0
  end
  fullAnswers = fullAnswers + 1
  -- The results from before the crowd came say nothing about how fast a
  -- run reaches the screens.
  local modified = httpDateSeconds(headers["Last-Modified"] or "")
  if tag ~= firstTag and modified then
    local lag = now() - modified
    if lag > worstLagSeconds then worstLagSeconds = lag end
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
