-- Mixed numbers: int counters and real values in one expression. A damped
-- spring stepped in time, and the terms of an infinite matrix summed.
local function spring(n)
  local x, v, s = 1.0, 0, 0
  for i = 0, n - 1 do
    local a = -x * 4 - v / 10
    v = v + a / 100
    x = x + v / 100
    s = s + x / 2 + i % 7 + 1
    if x > 0 and i < n / 2 then s = s - 1 end
  end
  return math.tointeger(s < 0 and math.ceil(s) or math.floor(s))
end
local function matrix(n)
  local s = 0
  for i = 0, n - 1 do
    for j = 0, n - 1 do s = s + 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1) * (j % 3 - 1) end
  end
  s = s * 1000000
  return math.tointeger(s < 0 and math.ceil(s) or math.floor(s))
end
print("mixed arith: " .. spring(4000000) .. " " .. matrix(1500))
