--- error with a message
return pcall(function() error("plain") end)
--- error levels
local function lvl(n) error("level " .. n, n) end
local function caller(n)
  lvl(n)
end
return select(2, pcall(caller, 1)), select(2, pcall(caller, 2)), select(2, pcall(caller, 0)), select(2, pcall(caller, 3))
--- error of values that are not strings
local t = {}
local ok1, e1 = pcall(error, t)
local ok2, e2 = pcall(error, nil)
local ok3, e3 = pcall(error, 42)
local ok4, e4 = pcall(function() error(42) end)
local ok5, e5 = pcall(function() error(true) end)
return e1 == t, e2, e3, e4, e5
--- error without arguments
return pcall(error)
--- error called from pcall directly
return pcall(error, "direct"), pcall(error, "direct", 2)
--- pcall results
return pcall(function(...) return ... end, 1, nil, 3)
--- pcall of things that cannot be called
return pcall(nil), pcall(42), pcall({})
--- pcall without arguments
return pcall(pcall)
--- nested pcall
return pcall(pcall, error, "x")
--- error objects with a metamethod
local e = setmetatable({}, {__tostring = function() return "E!" end})
local ok, got = pcall(error, e)
return ok, got == e, tostring(got)
--- assert
return pcall(assert, true, "unused"), pcall(assert, false), pcall(assert, nil, "message"), pcall(assert, false, 42), pcall(assert)
--- assert returns its arguments
return assert(1, 2, 3)
--- assert with a table message
local m = {}
local ok, e = pcall(assert, false, m)
return ok, e == m
--- indexing nil
local ok, e = pcall(function()
  local t = nil
  return t.x
end)
local ok2, e2 = pcall(function() return undefinedGlobal.x end)
local ok3, e3 = pcall(function() local t = {} return t.a.b end)
return e, e2, e3
--- calling nil
local ok, e = pcall(function() undefinedFunction() end)
local ok2, e2 = pcall(function() local t = {} t.method() end)
local ok3, e3 = pcall(function() local t = {} t:method() end)
local ok4, e4 = pcall(function() local f f() end)
return e, e2, e3, e4
--- arithmetic on wrong values
local ok, e = pcall(function() local a = {} return a + 1 end)
local ok2, e2 = pcall(function() return 1 + nil end)
local ok3, e3 = pcall(function() local s = "x" return -s end)
local ok4, e4 = pcall(function() local t = {} return t.x * 2 end)
return e, e2, e3, e4
--- concatenating wrong values
local ok, e = pcall(function() local t = {} return "a" .. t end)
local ok2, e2 = pcall(function() return nil .. "a" end)
local ok3, e3 = pcall(function() local b = true return "x" .. b .. "y" end)
return e, e2, e3
--- comparing wrong values
local ok, e = pcall(function() return {} < {} end)
local ok2, e2 = pcall(function() return 1 < "2" end)
local ok3, e3 = pcall(function() return nil <= 1 end)
return e, e2, e3
--- length of wrong values
local ok, e = pcall(function() local n = 5 return #n end)
return e
--- indexing wrong values
local ok, e = pcall(function() local n = 5 return n.x end)
local ok2, e2 = pcall(function() local n = true n.x = 1 end)
return e, e2
--- errors in for loops
local ok, e = pcall(function() for i = 1, "x" do end end)
local ok2, e2 = pcall(function() for i = "a", 2 do end end)
local ok3, e3 = pcall(function() for i = 1, 2, {} do end end)
return e, e2, e3
--- a stack overflow
local function f() return 1 + f() end
local ok, e = pcall(f)
return ok, (e:gsub("^.-:%d+: ", ""))
--- an error while handling an error [full]
return xpcall(function() error("first") end, function(m) error("second") end)
--- xpcall with a handler
return xpcall(function() error("boom") end, function(m) return "handled: " .. m end)
--- xpcall with a handler given a table
local t = {}
return xpcall(function() error(t) end, function(m) return m == t end)
--- xpcall that succeeds
return xpcall(function() return 1, 2 end, print)
--- xpcall without a handler
return pcall(xpcall, function() end)
--- xpcall argument errors named as the script calls them
local ok, e = pcall(function() local r = xpcall(function() end) end)
return e
--- xpcall with a handler that is not a function
return xpcall(function() error("x") end, 42)
--- xpcall with a traceback handler [full]
local ok, trace = xpcall(function()
  local x = nil
  return x.field
end, debug.traceback)
return ok, (trace:gsub("\n%s*%[C%]: in function 'pcall'.*", ""))
--- a traceback of nested calls [full]
local function inner() return debug.traceback("here", 1) end
local function outer() local t = inner() return t end
return (outer():gsub("\n%s*%[C%]: in function 'pcall'.*", ""))
--- debug information of functions [full]
local function f(a, b) return debug.getinfo(1, "Sln") end
local i = f()
return i.short_src, i.currentline, i.linedefined, i.what, i.source
--- debug names of callers [full]
local function who() return debug.getinfo(2, "n").name end
local function caller() local n = who() return n end
return caller()
--- select
return select("#"), select("#", nil, nil), select(2, "a", "b", "c"), select(-1, "a", "b", "c"), pcall(select, 0, "a"), pcall(select, -5, "a")
--- rawequal, rawget, rawset and rawlen
local t = setmetatable({}, {__index = function() return "meta" end, __newindex = function() error("no") end})
rawset(t, "k", "v")
return rawget(t, "k"), rawget(t, "x"), t.x, rawequal(t, t), rawequal(t, {}), pcall(rawset, 1, 2, 3)
--- type and the errors of missing arguments
return type(nil), type(1), type("x"), type({}), type(print), pcall(type)
--- getmetatable of strings and protected metatables
local t = setmetatable({}, {__metatable = "locked"})
return getmetatable("x").__index == string, getmetatable(t), pcall(setmetatable, t, {})
--- setmetatable with wrong arguments
return pcall(setmetatable, 1, {}), pcall(setmetatable, {}, 1), pcall(setmetatable, {})
--- next and pairs over a small table
local t = {10, 20, 30}
local out = {}
for k, v in pairs(t) do out[#out + 1] = k .. "=" .. v end
return table.concat(out, ","), next({}), pcall(next, {}, "missing")
--- ipairs stops at the first nil
local t = {1, 2, nil, 4}
local n = 0
for _ in ipairs(t) do n = n + 1 end
return n
--- unpack and select with many values
local t = {}
for i = 1, 200 do t[i] = i end
return select("#", unpack(t)), select(199, unpack(t))
--- collectgarbage answers [full]
return collectgarbage(), type(collectgarbage("count")), collectgarbage("step"), collectgarbage("setpause", 200), collectgarbage("setpause", 200), collectgarbage("setstepmul", 200)
--- collectgarbage with a wrong option [full]
return pcall(collectgarbage, "nothing"), pcall(function() local n = collectgarbage({}) end)
--- collectgarbage errors named as the script calls them [full]
local ok, e = pcall(function() local n = collectgarbage("x") end)
return e
--- newproxy with a metatable [full]
local p = newproxy(true)
local mt = getmetatable(p)
mt.__index = function(_, k) return k .. "!" end
mt.__tostring = function() return "proxy" end
local q = newproxy(p)
return type(p), p.key, tostring(p), q.other, getmetatable(q) == mt, getmetatable(newproxy()) == nil, newproxy(false) ~= nil
--- newproxy with a wrong argument [full]
return pcall(newproxy, {}), pcall(newproxy, 1)
--- newproxy errors named as the script calls them [full]
local ok, e = pcall(function() local p = newproxy({}) end)
return e
--- a finaliser of a proxy runs when it is collected [full]
local ran = 0
do
  local p = newproxy(true)
  getmetatable(p).__gc = function() ran = ran + 1 end
end
collectgarbage()
collectgarbage()
return ran
