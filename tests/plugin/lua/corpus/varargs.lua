--- counts and values
local function f(...) return select("#", ...), ... end
return f(), f(nil), f(1, nil), f(nil, nil, nil)
--- varargs into tables
local function pack(...) return {n = select("#", ...), ...} end
local t = pack(1, nil, 3, nil)
return t.n, #t >= 0, t[1], t[3]
--- varargs truncated and expanded
local function f(...) return ... end
local a, b, c = f(1, 2)
local t = {f(1, 2), f(3, 4)}
return a, b, c, #t, t[1], t[2], t[3], (f(5, 6))
--- varargs in the middle of an expression list
local function f(...) return ... end
return f(1, 2), f(3, 4), f()
--- varargs with select ranges
local function last(...) return select(select("#", ...), ...) end
return last(1, 2, 3), select(2, "a", "b", "c"), select("#", select(2, "a", "b", "c"))
--- the arg table of vararg functions
local function f(...) return arg and arg.n end
return f(1, 2, 3)
--- many arguments
local t = {}
for i = 1, 250 do t[i] = i end
local function count(...) return select("#", ...) end
return count(unpack(t)), math.max(unpack(t))
--- a vararg of nils passed on
local function inner(...) return select("#", ...) end
local function outer(...) return inner(...) end
return outer(nil, nil), outer()
--- varargs in a closure
local function make(...)
  local args = {...}
  local n = select("#", ...)
  return function() return n, unpack(args, 1, n) end
end
return make(1, nil, 3)()
--- varargs through pcall
return pcall(function(...) return select("#", ...), ... end, nil, 2)
--- varargs to string functions
return string.format("%s %s %s", ("a b c"):match("(%a) (%a) (%a)")), select("#", ("x"):byte(1, -1))
--- tail calls with varargs
local function count(...) return select("#", ...) end
local function pass(...) return count(...) end
return pass(1, 2, 3), pass()
--- recursive varargs
local function sum(n, ...) if not n then return 0 end return n + sum(...) end
return sum(1, 2, 3, 4, 5)
--- a varargs function with fixed parameters
local function f(a, b, ...) return a, b, select("#", ...) end
return f(1), f(1, 2, 3, 4)
--- unpack of varargs in table constructors
local function f(...) return {..., "end"}, {"start", ...} end
local a, b = f(1, 2, 3)
return #a, a[1], a[2], #b, b[4]
