-- Real loops: the midpoint rule for the integral of 4 / (1 + x * x) over [0, 1].
local function run(n)
  local h = 1.0 / n
  local x = 0.5 * h
  local s = 0.0
  for i = 0, n - 1 do s = s + 4.0 / (1.0 + x * x); x = x + h end
  return math.floor(s * h * 1000000000.0)
end
print("real loop: " .. run(15000000))
