-- Closure calls: a counter closure that keeps its state in captured cells.
local function make_adder(k)
  local n = 0
  return function(x) n = n + x + k; return n end
end
local function run(count)
  local add = make_adder(3)
  local r = 0
  for i = 0, count - 1 do r = add(i % 7) end
  return r
end
print("closure: " .. run(10000000))
