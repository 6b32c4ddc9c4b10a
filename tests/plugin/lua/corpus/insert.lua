--- value only
local t = {1, 2, 3}
table.insert(t, "x")
return t[1], t[2], t[3], t[4], #t
--- value only into an empty table
local t = {}
table.insert(t, "x")
table.insert(t, "y")
return t[1], t[2], #t
--- too few arguments
local t = {}
table.insert(t)
return #t
--- too many arguments
local t = {}
table.insert(t, 1, 2, 3)
return #t
--- no table
table.insert(nil, 1)
--- a function as the table, in a tail call
return table.insert(table.insert)
--- a string position
table.insert({}, "x", 1)
--- a table position
table.insert({}, {}, 1)
--- a numeric string position
local t = {1, 2, 3}
table.insert(t, "2", "x")
return t[1], t[2], t[3], t[4], #t
--- a fractional position
local t = {1, 2, 3}
table.insert(t, 1.7, 9)
return t[1], t[2], t[3], t[4], #t
--- at the front
local t = {1, 2, 3}
table.insert(t, 1, 0)
return t[1], t[2], t[3], t[4], #t
--- past the end
local t = {1, 2, 3}
table.insert(t, 10, 9)
return t[4], t[10], #t
--- at the position just past the end
local t = {1, 2, 3}
table.insert(t, 4, 9)
return t[4], #t
--- at zero
local t = {1, 2, 3}
table.insert(t, 0, 9)
return t[-1], t[0], t[1], t[2], t[3], t[4], #t
--- below zero
local t = {1, 2, 3}
table.insert(t, -1, 9)
return t[-1], t[0], t[1], t[2], t[3], t[4], #t
--- below zero into an empty table
local t = {}
table.insert(t, -5, "x")
local n = 0
for k, v in pairs(t) do n = n + 1 end
return t[-5], t[1], #t, n
--- nil as the value
local t = {1, 2, 3}
table.insert(t, nil)
return #t
--- nil as the value at a position
local t = {1, 2, 3}
table.insert(t, 2, nil)
return t[1], t[2], t[3], t[4], #t
--- raw, past a __newindex
local t = setmetatable({}, {__newindex = error})
table.insert(t, 1, "x")
return t[1]
--- raw, past an __index
local t = setmetatable({1, nil, 3}, {__index = function() return "meta" end})
table.insert(t, 1, 0)
return rawget(t, 1), rawget(t, 2), rawget(t, 3), rawget(t, 4)
--- the length of a table with holes
local t = {1, 2, nil, 4}
table.insert(t, 1, 0)
return t[1], t[2], t[3], t[4], t[5], #t
--- the largest position
local t = {1}
table.insert(t, 2^31 - 1, "x")
return t[1], t[2^31 - 1], #t
--- a growing list
local t = {}
for i = 1, 200 do table.insert(t, (i % 7) + 1, i) end
return #t, table.concat(t, ",", 1, 30)
--- removing after inserting
local t = {"a", "b", "c"}
table.insert(t, 2, "x")
return table.remove(t, 1), table.remove(t), table.remove(t, 9), table.remove(t, 0), #t, t[1], t[2]
