--- resume passes values both ways
local co = coroutine.create(function(a, b)
  local c = coroutine.yield(a + b)
  local d, e = coroutine.yield(c * 2)
  return d .. e
end)
local r1 = {coroutine.resume(co, 1, 2)}
local r2 = {coroutine.resume(co, 10)}
local r3 = {coroutine.resume(co, "x", "y")}
return r1[1], r1[2], r2[2], r3[2], coroutine.status(co), coroutine.resume(co)
--- a generator through wrap
local function range(n)
  return coroutine.wrap(function()
    for i = 1, n do coroutine.yield(i, i * i) end
  end)
end
local out = {}
for i, sq in range(5) do out[#out + 1] = i .. "=" .. sq end
return table.concat(out, ",")
--- a generator of words
local function words(text)
  return coroutine.wrap(function()
    for w in text:gmatch("%a+") do coroutine.yield(w:upper()) end
    return nil
  end)
end
local out = {}
for w in words("the quick brown fox") do out[#out + 1] = w end
return table.concat(out, " ")
--- nested generators
local function gen(n)
  return coroutine.wrap(function()
    for i = 1, n do
      for j in coroutine.wrap(function() for k = 1, i do coroutine.yield(k) end end) do
        coroutine.yield(i * 10 + j)
      end
    end
  end)
end
local out = {}
for v in gen(3) do out[#out + 1] = v end
return table.concat(out, " ")
--- status in every phase
local co
co = coroutine.create(function()
  local inside = coroutine.status(co)
  coroutine.yield(inside)
  return "done"
end)
local before = coroutine.status(co)
local _, inside = coroutine.resume(co)
local suspended = coroutine.status(co)
coroutine.resume(co)
return before, inside, suspended, coroutine.status(co)
--- running inside and outside
local co = coroutine.create(function() return coroutine.running() end)
local ok, inner = coroutine.resume(co)
return ok, inner == co, coroutine.running()
--- normal status of the resumer
local a
a = coroutine.create(function()
  local b = coroutine.create(function() return coroutine.status(a) end)
  return coroutine.resume(b)
end)
return coroutine.resume(a)
--- vararg counts through resume and yield
local co = coroutine.create(function(...)
  local n = select("#", ...)
  local m = select("#", coroutine.yield(n, ...))
  return m
end)
local r = {coroutine.resume(co, nil, 2, nil)}
return r[2], r[3], r[4], r[5], select(2, coroutine.resume(co, nil, nil))
--- wrapped error
local g = coroutine.wrap(function()
  local x = 1

  error("wrapped err")
end)
local ok, e = pcall(function() g() end)
return e
--- wrapped error called in a tail call
local g = coroutine.wrap(function() error("tail") end)
local function call() return g() end
return pcall(call)
--- wrapped error called from pcall directly
return pcall(coroutine.wrap(function() error("direct") end))
--- wrapped error with level 2
local function fail() error("from caller", 2) end
local g = coroutine.wrap(function()
  fail()
end)
return pcall(function() g() end)
--- wrapped error with level 0
local g = coroutine.wrap(function() error("no position", 0) end)
return pcall(function() g() end)
--- wrapped error of a number
local g = coroutine.wrap(function() error(42) end)
return pcall(function() g() end)
--- wrapped error of a number with level 0
local g = coroutine.wrap(function() error(42, 0) end)
return pcall(function() g() end)
--- wrapped error of a table
local t = {}
local g = coroutine.wrap(function() error(t) end)
local ok, e = pcall(function() g() end)
return ok, e == t
--- wrapped error of nil
local g = coroutine.wrap(function() error() end)
return pcall(function() g() end)
--- wrapped run-time error
local g = coroutine.wrap(function() local t = nil return t.x end)
return pcall(function() g() end)
--- wrapped error through two wraps
local inner = coroutine.wrap(function() error("deep") end)
local outer = coroutine.wrap(function()
  inner()
end)
return pcall(function()
  outer()
end)
--- wrapped error after a yield
local g = coroutine.wrap(function()
  coroutine.yield(1)
  error("second")
end)
local a = g()
local ok, e = pcall(g)
local ok2, e2 = pcall(function() return g() end)
return a, ok, e, ok2, e2
--- dead wrapped coroutine
local g = coroutine.wrap(function() end)
g()
return pcall(function()
  g()
end)
--- dead wrapped coroutine in a tail call
local g = coroutine.wrap(function() end)
g()
return pcall(function()
  local x

  return g()
end)
--- dead wrapped coroutine from pcall
local g = coroutine.wrap(function() return 1 end)
g()
return pcall(g)
--- dead coroutine resumed
local co = coroutine.create(function() end)
coroutine.resume(co)
return coroutine.resume(co)
--- coroutine that failed is dead
local co = coroutine.create(function() error("x") end)
local a, b = coroutine.resume(co)
return a, b, coroutine.status(co), coroutine.resume(co)
--- resuming itself
local co
co = coroutine.create(function() return coroutine.resume(co) end)
return coroutine.resume(co)
--- resuming the running coroutine from inside
local co = coroutine.create(function() return coroutine.resume(coroutine.running()) end)
return coroutine.resume(co)
--- resuming a normal coroutine
local a
a = coroutine.create(function()
  local b = coroutine.create(function() return coroutine.resume(a) end)
  return coroutine.resume(b)
end)
return coroutine.resume(a)
--- wrap with no function
return pcall(function() local g = coroutine.wrap(1) end)
--- wrap with nothing
return pcall(function() local g = coroutine.wrap() end)
--- wrap from pcall
return pcall(coroutine.wrap, 1)
--- wrap in a tail call
return pcall(function() return coroutine.wrap("x") end)
--- wrap of a C function
local ok, g = pcall(coroutine.wrap, print)
return ok, type(g)
--- wrap through a local name
local w = coroutine.wrap
return pcall(function() local g = w(false) end)
--- create with no function
return pcall(function() local c = coroutine.create(1) end)
--- create of a C function
local ok, c = pcall(coroutine.create, print)
return ok, type(c)
--- resume with nothing
return pcall(function() local r = coroutine.resume() end)
--- resume of a number
return pcall(function() local r = coroutine.resume(1) end)
--- resume from pcall
return pcall(coroutine.resume, {})
--- resume in a tail call
return pcall(function() return coroutine.resume(1) end)
--- status of a number
return pcall(function() return coroutine.status(1) end)
--- yield outside a coroutine
return pcall(coroutine.yield, 1)
--- yield outside a coroutine from a function
return pcall(function() coroutine.yield(1) end)
--- yield across pcall
local co = coroutine.create(function()
  local ok, v = pcall(coroutine.yield, "out")
  return ok, v
end)
local a, b = coroutine.resume(co)
local c, d, e = coroutine.resume(co, "in")
return a, b, c, d, e
--- yield inside a metamethod
local mt = {__index = function(t, k) return coroutine.yield(k) end}
local co = coroutine.wrap(function() local t = setmetatable({}, mt) return t.key end)
return pcall(co)
--- yield from a sort comparator
local co = coroutine.create(function()
  local t = {3, 1, 2}
  table.sort(t, function(a, b) coroutine.yield() return a < b end)
  return t[1]
end)
return coroutine.resume(co)
--- yield from a gsub callback
local co = coroutine.create(function()
  return (("abc"):gsub(".", function(c) coroutine.yield(c) return c end))
end)
return coroutine.resume(co)
--- resume nesting a hundred deep
local function nest(n)
  if n == 0 then return 0 end
  local ok, v = coroutine.resume(coroutine.create(nest), n - 1)
  return ok and v + 1 or v
end
return nest(100)
--- wrap nesting fifty deep
local function nest(n)
  if n == 0 then return 0 end
  return coroutine.wrap(nest)(n - 1) + 1
end
return nest(50)
--- many values through a resume
local co = coroutine.create(function()
  local t = {}
  for i = 1, 5000 do t[i] = i end
  return unpack(t)
end)
return select("#", coroutine.resume(co))
--- yield many values
local co = coroutine.wrap(function(...) return select("#", coroutine.yield(...)) end)
local t = {}
for i = 1, 300 do t[i] = i end
local n = select("#", co(unpack(t)))
return n, co(unpack(t, 1, 250))
--- a generator left before its end
local count = 0
for v in coroutine.wrap(function() for i = 1, 10 do count = count + 1 coroutine.yield(i) end end) do
  if v == 3 then break end
end
return count
--- resume results of a finished coroutine
local co = coroutine.create(function(...) return ... end)
return coroutine.resume(co, 1, nil, 3)
--- wrap returns values
local g = coroutine.wrap(function(a) local b = coroutine.yield(a * 2) return b, "end" end)
return g(21), g("x")
--- coroutine library functions
return type(coroutine.create), type(coroutine.resume), type(coroutine.wrap), type(coroutine.yield), type(coroutine.status), type(coroutine.running)
--- error inside a coroutine with a traceback handler inside [full]
local co = coroutine.create(function()
  return xpcall(function() error("in co") end, function(m) return "handled: " .. m end)
end)
return coroutine.resume(co)
--- error object through resume keeps its identity
local t = setmetatable({}, {__tostring = function() return "custom" end})
local co = coroutine.create(function() error(t) end)
local ok, e = coroutine.resume(co)
return ok, e == t, tostring(e)
