--- index and newindex
local log = {}
local t = setmetatable({}, {
  __index = function(t, k) return k .. "!" end,
  __newindex = function(t, k, v) log[#log + 1] = k rawset(t, k, v * 2) end,
})
t.a = 1
t.a = 5
return t.x, t.a, table.concat(log, ",")
--- index chains through tables
local base = {greet = function(self) return "hi " .. self.name end}
base.__index = base
local derived = setmetatable({name = "derived"}, base)
local leaf = setmetatable({name = "leaf"}, {__index = derived})
return leaf:greet(), leaf.greet == base.greet, rawget(leaf, "greet")
--- arithmetic metamethods
local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({x = a.x + b.x}, V) end
V.__sub = function(a, b) return setmetatable({x = a.x - b.x}, V) end
V.__mul = function(a, b) if type(b) == "number" then return setmetatable({x = a.x * b}, V) end return a.x * b.x end
V.__div = function(a, b) return a.x / b.x end
V.__mod = function(a, b) return a.x % b end
V.__pow = function(a, b) return a.x ^ b end
V.__unm = function(a) return setmetatable({x = -a.x}, V) end
local a, b = setmetatable({x = 3}, V), setmetatable({x = 4}, V)
return (a + b).x, (a - b).x, (a * 2).x, a * b, a / b, a % 2, a ^ 2, (-a).x
--- concat metamethod
local C = {__concat = function(a, b)
  local x = type(a) == "table" and a.v or a
  local y = type(b) == "table" and b.v or b
  return x .. "+" .. y
end}
local c = setmetatable({v = "c"}, C)
return c .. "s", "s" .. c, 1 .. c, c .. c, "a" .. "b" .. c .. "d" .. "e"
--- equality and ordering metamethods
local M = {}
M.__eq = function(a, b) return a.k == b.k end
M.__lt = function(a, b) return a.k < b.k end
M.__le = function(a, b) return a.k <= b.k end
local x, y, z = setmetatable({k = 1}, M), setmetatable({k = 1}, M), setmetatable({k = 2}, M)
return x == y, x ~= z, x < z, z <= x, x >= y, z > x, rawequal(x, y)
--- equality needs the same metamethod
local x = setmetatable({}, {__eq = function() return true end})
local y = setmetatable({}, {__eq = function() return true end})
return x == y, x == {}
--- less than or equal falls back on less than
local M = {__lt = function(a, b) return a.k < b.k end}
local x, y = setmetatable({k = 1}, M), setmetatable({k = 2}, M)
return x <= y, y <= x
--- call metamethod
local callable = setmetatable({}, {__call = function(self, a, b) return a + b, self end})
local r, s = callable(2, 3)
return r, s == callable, pcall(setmetatable({}, {__call = 1}))
--- length metamethod is not used for tables
local t = setmetatable({1, 2}, {__len = function() return 99 end})
return #t
--- tostring metamethod
local t = setmetatable({}, {__tostring = function(self) return "I am T" end})
return tostring(t), ("%s"):format(tostring(t))
--- metamethods of strings
local mt = getmetatable("")
return ("abc"):upper(), ("x"):rep(3), mt.__index == string, pcall(function() return ("abc").nofunction() end)
--- errors inside metamethods
local t = setmetatable({}, {__index = function(t, k)
  error("no field " .. k)
end})
return pcall(function() return t.missing end)
--- errors inside metamethods with level 2
local t = setmetatable({}, {__index = function(t, k) error("no field " .. k, 2) end})
local ok, e = pcall(function()
  return t.missing
end)
return e
--- rawget and rawset skip metamethods
local t = setmetatable({}, {__index = function() return 1 end, __newindex = function() error("x") end})
rawset(t, "a", 2)
return rawget(t, "a"), rawget(t, "b"), t.b
--- protected metatables
local t = setmetatable({}, {__metatable = false})
return getmetatable(t), pcall(setmetatable, t, nil)
--- metatables of other types
return getmetatable(1), getmetatable(nil), getmetatable(print), getmetatable(true)
--- newindex to a table
local store = {}
local t = setmetatable({}, {__newindex = store})
t.a = 1
return rawget(t, "a"), store.a
--- index metamethod depth
local t = {}
for i = 1, 50 do t = setmetatable({}, {__index = t}) end
return t.x
--- an index loop
local a, b = {}, {}
setmetatable(a, {__index = b})
setmetatable(b, {__index = a})
return pcall(function() return a.x end)
--- weak tables keep strong values
local t = setmetatable({}, {__mode = "k"})
local k = {}
t[k] = 1
return t[k]
--- inheritance by closures
local function class(parent)
  local c = {}
  c.__index = c
  if parent then setmetatable(c, {__index = parent}) end
  c.new = function(...) local o = setmetatable({}, c) if o.init then o:init(...) end return o end
  return c
end
local Animal = class()
function Animal:init(name) self.name = name end
function Animal:speak() return self.name .. " makes a sound" end
local Dog = class(Animal)
function Dog:speak() return self.name .. " barks" end
return Animal.new("cat"):speak(), Dog.new("rex"):speak()
--- setfenv and getfenv
local function f() return x end
setfenv(f, {x = "from env"})
return f(), getfenv(f).x, getfenv(0) == _G, pcall(setfenv, 50, {})
--- the environment of a level
local function g() setfenv(1, {y = 2}) return y end
return g()
