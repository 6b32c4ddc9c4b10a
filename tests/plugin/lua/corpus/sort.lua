--- numbers
local t = {5, 2, 8, 1, 9, 3, 3, -4.5, 1e300, -1/0}
table.sort(t)
return table.concat(t, ",")
--- numbers in reverse
local t = {5, 2, 8, 1, 9, 3}
table.sort(t, function(a, b) return a > b end)
return table.concat(t, ",")
--- strings
local t = {"b", "a", "c", "A", "ab", "", "B", "aa", "a\0b", "a\0a"}
table.sort(t)
for i = 1, #t do t[i] = ("%q"):format(t[i]) end
return table.concat(t, ",")
--- strings by length then text
local t = {"pear", "fig", "banana", "kiwi", "apple", "date"}
table.sort(t, function(a, b) if #a ~= #b then return #a < #b end return a < b end)
return table.concat(t, " ")
--- equal keys in the library's order
local t, x = {}, 7
for i = 1, 300 do x = (x * 1103 + 12345) % 65536 t[i] = {k = x % 13, v = i} end
table.sort(t, function(a, b) return a.k < b.k end)
local out = {}
for i = 1, #t do out[i] = t[i].v end
return table.concat(out, ",")
--- many equal numbers
local t = {}
for i = 1, 500 do t[i] = i % 3 end
table.sort(t)
return table.concat(t, "", 1, 20), t[500]
--- records by two keys
local t = {}
for i = 1, 50 do t[i] = {a = (i * 7) % 5, b = (i * 13) % 11, i = i} end
table.sort(t, function(p, q) if p.a ~= q.a then return p.a < q.a end return p.b > q.b end)
local out = {}
for i = 1, #t do out[i] = t[i].i end
return table.concat(out, ",")
--- values with a less-than metamethod
local m = {__lt = function(a, b) return a[1] < b[1] end}
local t = {}
for i = 1, 50 do t[i] = setmetatable({(i * 37) % 50}, m) end
table.sort(t)
local out = {}
for i = 1, #t do out[i] = t[i][1] end
return table.concat(out, ",")
--- a nil order function
local t = {3, 1, 2}
table.sort(t, nil)
return table.concat(t, ",")
--- empty and single tables
local a, b = {}, {1}
table.sort(a)
table.sort(b)
return #a, b[1]
--- two elements
local t = {2, 1}
table.sort(t)
return t[1], t[2]
--- an already sorted table
local t = {}
for i = 1, 1000 do t[i] = i end
table.sort(t)
return t[1], t[500], t[1000]
--- a descending table
local t = {}
for i = 1, 1000 do t[i] = 1001 - i end
table.sort(t)
return t[1], t[500], t[1000]
--- comparisons counted
local t, n = {}, 0
for i = 1, 200 do t[i] = (i * 7919) % 211 end
table.sort(t, function(a, b) n = n + 1 return a < b end)
return n, t[1], t[200]
--- comparisons of an ordered table counted
local t, n = {}, 0
for i = 1, 100 do t[i] = i end
table.sort(t, function(a, b) n = n + 1 return a < b end)
return n
--- the order of comparisons
local t, seen = {4, 2, 5, 1, 3}, {}
table.sort(t, function(a, b) seen[#seen + 1] = a .. b return a < b end)
return table.concat(seen, " ")
--- a table that is not a table
return pcall(table.sort, 1)
--- no table
return pcall(table.sort)
--- an order that is not a function
return pcall(table.sort, {3, 1}, 5)
--- values that cannot be compared
return pcall(table.sort, {1, "x"})
--- tables that cannot be compared
return pcall(table.sort, {{}, {}})
--- values that cannot be compared with nil holes
local t = {3, 1}
t[4] = 2
return pcall(table.sort, t)
--- an order function that errors
local ok, e = pcall(table.sort, {3, 2, 1}, function(a, b) error("no order") end)
return ok, e
--- an inconsistent order function
return pcall(table.sort, {5, 4, 3, 2, 1}, function() return true end)
--- an order function that answers with values that are not booleans
local t = {3, 1, 2}
table.sort(t, function(a, b) if a < b then return 1 end return nil end)
return table.concat(t, ",")
--- sort errors named as the script calls them
local ok, e = pcall(function() table.sort("x") end)
local ok2, e2 = pcall(function() local s = table.sort s({}, {}) end)
return e, e2
--- sort ignores the length metamethod
local t = setmetatable({3, 2, 1}, {__len = function() return 2 end})
table.sort(t)
return t[1], t[2], t[3]
--- concat of numbers and strings
return table.concat({1, 2.5, "x", -0.1}), table.concat({1, 2.5, "x"}, 7, 2)
--- concat ranges
return table.concat({"a", "b", "c"}, ", ", 2, 3), table.concat({}, "x", 3, 1), table.concat({"a"}, "x", 1, 1), table.concat({[0] = "z", "a"}, "-", 0)
--- concat of a value that is no string
return pcall(table.concat, {1, {}, 3})
--- concat past the end
return pcall(table.concat, {1, 2}, "", 1, 3)
--- concat with a separator that is no string
return pcall(table.concat, {1, 2}, {})
--- concat of no table
return pcall(table.concat, 5)
--- concat with positions that are not integers
return pcall(table.concat, {1, 2, 3}, "", 1.5, "x")
--- concat reads raw values
return table.concat(setmetatable({}, {__index = function() return "m" end}), "", 1, 0), pcall(table.concat, setmetatable({}, {__index = function() return "m" end}), "", 1, 2)
--- concat errors named as the script calls them
local ok, e = pcall(function() local s = table.concat({true}) end)
return e
--- insert and remove
local t = {1, 2, 3}
table.insert(t, 4)
table.insert(t, 1, 0)
local r = table.remove(t)
local f = table.remove(t, 1)
return table.concat(t, ","), r, f, table.remove({}), #t
--- insert with wrong arguments
return pcall(table.insert, {}, 1, 2, 3), pcall(table.insert, nil, 1)
--- maxn and getn
local t = {1, 2, nil, 4}
t[10] = 1
return table.maxn(t), table.getn({1, 2, 3})
--- unpack ranges
return unpack({1, 2, 3}), unpack({1, 2, 3}, 2), unpack({1, 2, 3}, 2, 3), select("#", unpack({}, 1, 3)), unpack({1, 2}, 3, 2)
--- unpack of too many values
return pcall(unpack, {}, 1, 1e7)
--- unpack of a table with holes
return unpack({1, nil, 3}, 1, 3)
--- foreach and foreachi
local out = {}
table.foreachi({"a", "b"}, function(i, v) out[#out + 1] = i .. v end)
return table.concat(out, ",")
--- many records with few keys
local t, x = {}, 12345
for i = 1, 20000 do x = (x * 1103515245 + 12345) % 2147483648 t[i] = {k = x % 100, v = i} end
table.sort(t, function(a, b) return a.k < b.k end)
local h = 0
for i = 1, #t do h = (h * 31 + t[i].v) % 1000000007 end
return h
--- many numbers in random order
local t, x = {}, 777
for i = 1, 20000 do x = (x * 1103515245 + 12345) % 2147483648 t[i] = x % 1000 end
local n = 0
table.sort(t, function(a, b) n = n + 1 return a < b end)
return n, t[1], t[20000]
--- structured orders counted
local function run(make)
  local t, n = {}, 0
  for i = 1, 5000 do t[i] = make(i) end
  table.sort(t, function(a, b) n = n + 1 return a < b end)
  return n
end
return run(function(i) return i < 2500 and i or 5000 - i end), run(function(i) return i % 7 end), run(function(i) return -i end), run(function(i) return (i * 7919) % 5003 end)
--- concat with huge and fractional positions
local t = {"a", "b", "c"}
return table.concat(t, "", 2.9), table.concat(t, "", 1, 2.5), pcall(table.concat, t, "", 1, 2^32 + 2), pcall(table.concat, t, "", 2^32 + 1, 2), table.concat(t, "", 2^31, 3)
--- concat with a separator and a table both wrong
return pcall(table.concat, 5, {}), pcall(table.concat, {}, {}, "x")
--- concat with a number separator
return table.concat({1, 2, 3}, 0), table.concat({"x", "y"}, 1.5)
--- strings compare by their bytes
local t = {"a", "B", "b", "A", "_", "1", "\200", "~"}
table.sort(t)
return "a" < "B", "Z" < "a", "a\0b" < "a\0c", table.concat(t, " ")
